#!/usr/bin/env python3
"""Writes assets/scenes/windowtotheworld.json: the Window to the World lesson.

The lesson's words live in content.json next to this file; this script lays them out. Panels are
read by position (element k = k-th child), so the order of children below is part of the screen's
contract with its component: keep it when editing, and pad with spacers where the component looks
further in.

    python3 assets/content/lesson/scene.py
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "scenes", "windowtotheworld.json")
C = json.load(open(os.path.join(HERE, "content.json"), encoding="utf-8"))

ORANGE = "#A8520C"  # fills under white text (the area's deep tone)
ORANGE_BRIGHT = "#F28C28"  # pictures and thin marks
ORANGE_DEEP = "#A8520C"  # the area's fill under white text
BRAND = "#1F3A93"
SUN = "#FFC93C"
OK = "#1E7D46"
INK = "#22223B"
GREY = "#5C6170"
BG = "#FFF8EE"
SOFT = "#FFE8D1"

bindings = []


def bind(path, call, arg=None):
    b = {"view": path, "call": call}
    if arg is not None:
        b["args"] = [arg]
    bindings.append(b)


def bind_event(path, event, call):
    bindings.append({"view": path, "event": event, "call": call})


def text(name, t, size=52, pos=(0, 0), box=(1300, 100), color=INK, bold=False, align=None, **kw):
    v = {"name": name, "position": list(pos), "size": list(box),
         "text": {"text": t, "size": size, "color": color, "bold": bold}}
    if align:
        v["text"]["align"] = align
    v.update(kw)
    return v


def card(name, pos, box, color="#FFFFFF", radius=40, children=None, shadow=True, **kw):
    v = {"name": name, "position": list(pos), "size": list(box),
         "image": {"color": color, "radius": radius, "shadow": shadow}}
    if children:
        v["children"] = children
    v.update(kw)
    return v


def emoji(name, e, pos=(0, 0), box=(200, 200), tint=None, **kw):
    """A picture: an emoji glyph, or "draw:NAME" for the bake's drawing of a landmark that no emoji
    shows (tools/bake/landmark.cpp, baked to lesson/NAME.png)."""
    image = {"picture": "lesson/" + e[5:]} if e.startswith("draw:") else {"emoji": e}
    if tint:
        image["color"] = tint
    v = {"name": name, "position": list(pos), "size": list(box), "image": image}
    v.update(kw)
    return v


def button(name, label, pos, box=(700, 170), color=BRAND, text_color="#FFFFFF", size=56, **kw):
    v = {"name": name, "position": list(pos), "size": list(box), "button": {},
         "image": {"color": color, "radius": box[1] / 2, "shadow": True},
         "children": [{"name": "label", "stretch": [24, 0, 24, 0],
                       "text": {"text": label, "size": size, "color": text_color, "bold": True}}]}
    v.update(kw)
    return v


def spacer(name):
    return {"name": name, "size": [0, 0], "active": False}


def pad(children, upto, prefix):
    """Spacers until `children` has `upto` entries, so the next child lands at index `upto`."""
    while len(children) < upto:
        children.append(spacer("%s_%d" % (prefix, len(children))))
    return children


def panel(name, children, top=220, color=BG, active=False):
    return {"name": name, "active": active, "stretch": [0, 0, 0, top], "blocks_input": True,
            "image": {"color": color}, "children": children}


# Phones stack each bilingual pair of a panel's header, Portuguese over English, and so the header
# is taller there: what lies below it on a phone sits PHONE_DROP units lower than on a tablet.
PHONE_DROP = 140
tablet = {}
landscape = {}


def header(title, subtitle, panel_path):
    tablet[panel_path + "/cabecalho"] = {"position": [0, -110], "size": [1440, 190]}
    tablet[panel_path + "/cabecalho/titulo"] = {
        "position": [0, 36], "size": [1360, 80], "text": {"text": title, "size": 60, "color": INK, "bold": True}}
    tablet[panel_path + "/cabecalho/subtitulo"] = {
        "position": [0, -44], "size": [1360, 70], "text": {"text": subtitle, "size": 52, "color": GREY}}
    return card("cabecalho", (0, -180), (1440, 330), color=SOFT, radius=40, shadow=False, anchor="top",
                children=[text("titulo", stacked(title), 56, (0, 80), (1360, 150), color=INK, bold=True),
                          text("subtitulo", stacked(subtitle), 52, (0, -82), (1360, 156), color=GREY)])


def stacked(pair):
    """A bilingual text on two lines: Portuguese over English."""
    return pair.replace(" · ", "\n")


def on_phones_lower(path, pos):
    """A view below the header: PHONE_DROP lower on phones than the tablet position `pos`."""
    tablet[path] = {"position": list(pos)}
    return (pos[0], pos[1] - PHONE_DROP)


def below_header(name, children, active=True):
    """A panel's step: fills the panel below its header (a taller header on phones)."""
    return {"name": name, "active": active, "stretch": [0, 0, 0, PHONE_DROP], "children": children}


def switch(name, label, height=150):
    """A statement with its switch: element 0 the off look, element 1 the on mark."""
    return card("linha_" + name, (0, 0), (1380, height), radius=36, children=[
        text("frase", label, 52, (-140, 0), (1040, height - 14), align="left"),
        {"name": name, "position": [530, 0], "size": [220, 110], "button": {},
         "image": {"color": "#00000000"},
         "children": [
             {"name": "off", "stretch": True, "image": {"color": "#D9D9E0", "radius": 55},
              "children": [{"name": "knob", "anchor": "left", "pivot": "left", "position": [10, 0],
                            "size": [90, 90], "image": {"color": "#FFFFFF", "circle": True}},
                           text("nao", "✖", 52, (45, 0), (90, 90), color=INK, bold=True)]},
             {"name": "on", "active": False, "stretch": True, "image": {"color": OK, "radius": 55},
              "children": [{"name": "knob", "anchor": "right", "pivot": "right", "position": [-10, 0],
                            "size": [90, 90], "image": {"color": "#FFFFFF", "circle": True}},
                           text("sim", "✔", 52, (-45, 0), (90, 90), color="#FFFFFF", bold=True)]}]}])


def switch_rows(items, first_number, numbers=None, height=150):
    numbers = numbers or [first_number + k for k in range(len(items))]
    return [switch("Myswitch%d" % n, label, height) for n, label in zip(numbers, items)]


def column(name, rows, pos, spacing=24, width=1380, anchor="top"):
    return {"name": name, "anchor": anchor, "pivot": "top", "position": list(pos),
            "size": [width, sum(r["size"][1] for r in rows) + spacing * (len(rows) - 1)],
            "arrange": {"kind": "column", "spacing": spacing}, "children": rows}


def wire_switches(container_path, rows, first_number):
    for r in rows:
        n = int(r["name"].split("Myswitch")[1])
        bind("%s/%s/Myswitch%d" % (container_path, r["name"], n), "windowtotheworld.Change_Switch%d" % n)


# ---------------------------------------------------------------- top bar
top_bar = {"piece": "top_bar", "image": {"color": ORANGE_DEEP},
           "set": {"titulo": {"text": {"text": C["title"], "size": 64}}}}
bind("Canvas/barra_superior/home", "windowtotheworld.GotoMenu")

# ---------------------------------------------------------------- stamp board
STAMP_POS = [(-360, -480), (360, -480), (-360, -1150), (360, -1150)]
# Tablets: the board is shorter, the stamps a little smaller.
STAMP_POS_TABLET = [(-350, -460), (350, -460), (-350, -1000), (350, -1000)]
selos_children = []
for n, s in enumerate(C["stamps"], start=1):
    pos = STAMP_POS[n - 1]
    todo = card("selo%d_falta" % n, pos, (660, 660), radius=48, anchor="top", button={}, children=[
                    {"name": "badge", "position": [-250, 230], "size": [110, 110],
                     "image": {"color": ORANGE, "circle": True},
                     "children": [text("n", str(n), 60, box=(110, 110), color="#FFFFFF", bold=True)]},
                    emoji("arte", s["emoji"], (0, 185), (150, 150), tint="#FFFFFFAA"),
                    text("nome", stacked(s["place"]), 52, (0, 25), (620, 150), bold=True),
                    text("tema", stacked(s["topic"]), 52, (0, -125), (620, 150), color=GREY),
                    {"name": "comecar", "position": [0, -262], "size": [460, 96],
                     "image": {"color": BRAND, "radius": 45},
                     "children": [text("t", "Começar · Start", 52, box=(440, 96), color="#FFFFFF", bold=True)]}])
    done = card("selo%d_ganho" % n, pos, (660, 660), color=SUN, radius=48, anchor="top", button={}, active=False,
                children=[
                    {"name": "carimbo", "position": [0, 140], "size": [340, 340],
                     "image": {"color": "#00000000", "circle": True, "border": "#C0392B", "border_width": 14},
                     "children": [emoji("arte", s["emoji"], (0, 75), (140, 140)),
                                  text("selo", "CARIMBO\nSTAMP", 52, (0, -65), (280, 150), color="#922B21",
                                       bold=True)]},
                    text("nome", stacked(s["place"]), 52, (0, -135), (620, 150), bold=True),
                    text("ok", "✅ Ganhei! · Earned!", 52, (0, -272), (620, 76), color=INK)])
    selos_children += [todo, done]
    bind("Canvas/selos/selo%d_falta" % n, "windowtotheworld.clickLabel%d" % n)
    bind("Canvas/selos/selo%d_ganho" % n, "windowtotheworld.clickLabel%d" % n)

board_intro = text("convite", stacked(C["board_intro"]), 52, (0, -76), (1400, 150), anchor="top")
photo_card = card("minha_foto", (0, 530), (1400, 420), radius=48, anchor="bottom", children=[
    {"name": "moldura", "position": [-460, 0], "size": [340, 340],
     "image": {"color": SOFT, "radius": 30},
     "children": [emoji("sem_foto", "📷", (0, 55), (150, 150)),
                  text("dica", "Sua foto\nYour photo", 52, (0, -95), (320, 150), color=GREY),
                  {"name": "MyPhoto", "active": False, "size": [320, 320], "image": {"color": "#FFFFFF"}},
                  # Turns the photo a quarter; an icon on the frame's corner, no words to fit.
                  {"name": "btn_girar", "position": [120, 120], "size": [96, 96], "button": {},
                   "image": {"color": GREY, "circle": True, "shadow": True},
                   "children": [{"name": "icon", "stretch": [18, 18, 18, 18], "image": {"emoji": "🔄"}}]}]},
    text("titulo", "Minha foto de viajante\nMy traveller photo", 52, (200, 133), (900, 150), bold=True),
    # The import's own status lines stay in result_txt for the log's readers, out of sight; the
    # child reads "mensagem" in the same place.
    {"name": "result_txt", "active": False, "position": [170, 20], "size": [980, 76],
     "text": {"text": "", "size": 52, "color": GREY}},
    button("btn_camera", "📷 Câmera\nCamera", (-40, -90), (460, 150), color=ORANGE, size=52),
    button("btn_galeria", "🖼️ Galeria\nGallery", (450, -90), (460, 150), color=ORANGE, size=52),
    text("mensagem", "", 52, (170, 20), (980, 76), color=GREY),
    ])
bind("Canvas/selos/minha_foto/btn_camera", "windowtotheworld.OpenCamera")
bind("Canvas/selos/minha_foto/btn_galeria", "windowtotheworld.AddPhoto")
bind("Canvas/selos/minha_foto/moldura/btn_girar", "windowtotheworld.RotateMyPhoto")
meus_selos = button("btn_meus_selos", "🏅 Meus carimbos · My stamps", (0, 230), (1100, 170), anchor="bottom")
bind("Canvas/selos/btn_meus_selos", "windowtotheworld.BackMenu_Selos")
selos = panel("selos", selos_children + [board_intro, photo_card, meus_selos], active=True)

# ---------------------------------------------------------------- photo game (the general activity panel)
game = C["photo_game"]
templates = []
for k, p in enumerate(game["photos"]):
    templates.append(card("foto%02d" % k, (0, 0), (420, 520), radius=36, button={},
                          animator={"!someAnima": "bounce"}, children=[
                              {"name": "fundo", "position": [0, 60], "size": [380, 360],
                               "image": {"color": p["sky"], "radius": 28},
                               "children": [emoji("arte", p["emoji"], (0, 0), (260, 260))]},
                              text("nome", p["title"], 52, (0, -175), (390, 130), bold=True)]))
assert len(templates) == 23
right = [k for k, p in enumerate(game["photos"]) if p["usa"]]
assert right == [2, 5, 6, 7, 8, 10, 12, 13, 18, 19, 20], right
activity = panel("Activity", [
    header(game["title"], game["subtitle"], "Canvas/Activity"),
    # The strip runs through a window between the header and the hint: photos come in at one
    # edge of the screen and leave at the other, never over the texts.
    {"name": "janela", "stretch": [0, 420, 0, 360], "clip": True,
     "children": [{"name": "GRP_Array", "position": [0, 0], "size": [1536, 10],
                   "children": [{"name": "IMG_array", "size": [0, 0]}]}]},
    {"name": "imgGrp", "active": False, "size": [1536, 600], "children": templates},
    # Laid over a found photo (same box): a green tint on its picture, the words on a solid pill
    # inside the picture, so the photo's name below stays readable.
    {"name": "mask_foto", "active": False, "size": [420, 520], "children": [
        {"name": "tinta", "position": [0, 60], "size": [380, 360], "image": {"color": "#2EAD6399", "radius": 28},
         "children": [emoji("ok", "✅", (0, 50), (170, 170)),
                      {"name": "faixa", "position": [0, -110], "size": [350, 120],
                       "image": {"color": OK, "radius": 30},
                       "children": [text("t", "Achei!\nFound it!", 52, box=(330, 116), color="#FFFFFF",
                                         bold=True)]}]}]},
    text("dica", stacked(game["hint"]), 52, (0, 320), (1400, 150), anchor="bottom"),
    button("voltar", "⬅ Voltar · Back", (0, 150), (620, 150), color=GREY, anchor="bottom"),
    # How many of the 11 the child has found, above the strip.
    card("placar", (0, -440), (1300, 130), color=SUN, radius=65, anchor="top",
         children=[text("t", "Achei 0 de 11 · Found 0 of 11", 64, box=(1240, 120), bold=True)]),
], color="#FFF3E0")
landscape["Canvas/Activity/placar"] = {"position": [0, -470]}
bind("Canvas/Activity/voltar", "windowtotheworld.BacktoMenu")
# The game sets its row from the screen's middle in pixels, which on a wide screen lies low in the
# canvas: there the hint goes under the header, the way back beside it, and the photos use the
# whole height below.
landscape["Canvas/Activity/janela"] = {"stretch": [0, 0, 0, 400]}
landscape["Canvas/Activity/dica"] = {"anchor": "top", "position": [0, -310]}
landscape["Canvas/Activity/voltar"] = {"anchor": "top-left", "position": [330, -110]}

# ---------------------------------------------------------------- activity 1
a1 = C["activity1"]
a1_rows = switch_rows(a1["statements"], 10)
step_video = {"name": "passo_video", "stretch": [0, 0, 0, PHONE_DROP], "children": [
    text("instrucao", stacked(a1["video_instruction"]), 52, (0, -330), (1400, 150), anchor="top"),
    {"name": "tela", "anchor": "top", "position": [0, -800], "size": [1380, 776], "button": {},
     "image": {"color": "#FFFFFF", "radius": 24}},
    {"name": "barra", "anchor": "top", "position": [0, -1210], "size": [1380, 24],
     "image": {"color": ORANGE, "fill": 0, "radius": 12}},
    button("play", "▶ Assistir · Watch", (-330, -1360), (600, 160), color=ORANGE, anchor="top"),
    button("pause", "⏸ Pausar · Pause", (-330, -1360), (600, 160), color=GREY, anchor="top", active=False),
    button("proximo", "Próximo ➡ · Next", (330, -1360), (600, 160), anchor="top"),
    button("link", "🎬 Mais no site de vídeos · More videos", (0, -1560), (1300, 130), color="#FFFFFF",
           text_color=BRAND, size=52, anchor="top"),
    {"name": "carregando", "anchor": "top", "position": [0, -800], "size": [200, 200], "active": False,
     "image": {"color": "#00000000", "circle": True, "border": SUN, "border_width": 22}, "animator": {"*": "spin"}},
]}
frases_children = [
    text("instrucao", a1["statements_instruction"], 52, (0, -330), (1400, 150), anchor="top"),
    column("frases", a1_rows, (0, -430)),
    button("conferir", "✔ Conferir · Check", (0, -1400), (700, 170), color=OK, anchor="top"),
]
pad(frases_children, 13, "vazio")
frases_children.append(text("resultado", "Muito bem! · Well done!", 56, (0, -1540), (1200, 100), color=OK,
                            bold=True, anchor="top", active=False))
step_frases = below_header("passo_frases", frases_children, active=False)
a1_children = [header(a1["title"], a1["subtitle"], "Canvas/Activity1"), step_video, step_frases]
for step in ("passo_video", "passo_frases"):
    tablet["Canvas/Activity1/" + step] = {"stretch": [0, 0, 0, 0]}
# Clear of the way back at the bottom of a tablet's shorter panel.
tablet["Canvas/Activity1/passo_video/link"] = {"position": [0, -1530]}
pad(a1_children, 11, "passo")
a1_children.append(button("voltar", "⬅ Quadro · Board", (0, 130), (560, 140), color=GREY, anchor="bottom"))
activity1 = panel("Activity1", a1_children)
bind("Canvas/Activity1/passo_video/proximo", "panels.Hide", "Canvas/Activity1/passo_video")
bind("Canvas/Activity1/passo_video/proximo", "panels.Show", "Canvas/Activity1/passo_frases")
bind("Canvas/Activity1/passo_video/link", "windowtotheworld.Act1GOTOLINK")
bind("Canvas/Activity1/passo_video/play", "act1_player.PlayPauseVideo")
bind("Canvas/Activity1/passo_video/pause", "act1_player.PlayPauseVideo")
# The pause button hides itself two seconds into the clip: a tap on the picture pauses it then.
bind("Canvas/Activity1/passo_video/tela", "act1_player.PlayPauseVideo")
wire_switches("Canvas/Activity1/passo_frases/frases", a1_rows, 10)
bind("Canvas/Activity1/passo_frases/conferir", "windowtotheworld.checkBtn")
bind("Canvas/Activity1/voltar", "windowtotheworld.BacktoMenu")

# ---------------------------------------------------------------- activity 2 (game start and the quick check)
a2 = C["activity2"]
# Switches 7 to 9 are the check's key; 6 is the student's own opinion, which the check ignores.
a2_rows = switch_rows(a2["statements"], 7, [7, 8, 9, 6], height=170)
inicio = below_header("inicio", [
    emoji("arte", "📸", (0, -520), (300, 300), anchor="top"),
    text("texto", a2["intro"], 52, (0, -860), (1360, 300), anchor="top"),
    button("jogar", "▶ Jogar · Play", (0, -1130), (800, 180), color=ORANGE, anchor="top"),
    button("teste", "✔ Teste rápido · Quick check", (0, -1340), (1000, 170), anchor="top"),
    button("mais_fotos", "🖼️ Mais fotos · More photos", (0, -1530), (800, 130), color="#FFFFFF",
           text_color=BRAND, size=52, anchor="top"),
])
teste_children = [
    text("instrucao", a2["check_instruction"], 52, (0, -330), (1400, 150), anchor="top"),
    column("frases", a2_rows, (0, -430)),
    button("conferir", "✔ Conferir\nCheck", (-330, -1310), (600, 170), color=OK, anchor="top"),
    button("dica", "💡 Dica · Hint", (330, -1310), (600, 170), color=SUN, text_color=INK, anchor="top"),
    button("historia", "📰 História em fotos · Photo story", (0, -1480), (1100, 130), color="#FFFFFF",
           text_color=BRAND, size=52, anchor="top"),
]
# Tablets: a little closer together, clear of the way back at the bottom.
tablet["Canvas/Activity2/teste/conferir"] = {"position": [-330, -1290]}
tablet["Canvas/Activity2/teste/dica"] = {"position": [330, -1290]}
tablet["Canvas/Activity2/teste/historia"] = {"position": [0, -1450]}
tablet["Canvas/Activity2/teste/resultado"] = {"position": [0, -1565]}
pad(teste_children, 14, "vazio")
teste_children.append(text("resultado", "Muito bem! · Well done!", 56, (0, -1610), (1200, 100), color=OK,
                           bold=True, anchor="top", active=False))
teste = below_header("teste", teste_children, active=False)
a2_children = [inicio, teste]
pad(a2_children, 5, "passo")
a2_children.append(header(a2["title"], a2["subtitle"], "Canvas/Activity2"))
for step in ("inicio", "teste"):
    tablet["Canvas/Activity2/" + step] = {"stretch": [0, 0, 0, 0]}
a2_children.append(button("voltar", "⬅ Quadro · Board", (0, 130), (560, 140), color=GREY, anchor="bottom"))
activity2 = panel("Activity2", a2_children)
bind("Canvas/Activity2/inicio/jogar", "panels.Show", "Canvas/Activity")
bind("Canvas/Activity2/inicio/jogar", "windowtotheworld.CLICA_START")
bind("Canvas/Activity2/inicio/teste", "panels.Hide", "Canvas/Activity2/inicio")
bind("Canvas/Activity2/inicio/teste", "panels.Show", "Canvas/Activity2/teste")
bind("Canvas/Activity2/inicio/mais_fotos", "windowtotheworld.GOTOLINK_001")
wire_switches("Canvas/Activity2/teste/frases", a2_rows, 7)
bind("Canvas/Activity2/teste/conferir", "windowtotheworld.checkBtn2B")
bind("Canvas/Activity2/teste/dica", "panels.Show", "Canvas/Ganhei_over")
bind("Canvas/Activity2/teste/historia", "windowtotheworld.OpenLink_t2")
bind("Canvas/Activity2/voltar", "windowtotheworld.BacktoMenu")

# ---------------------------------------------------------------- activity 3 (true or false)
a3 = C["activity3"]
rows = switch_rows([s["text"] for s in a3["statements"]], 1)
lista = []
for k, r in enumerate(rows[:4]):
    lista.append(r)
    lista.append({"name": "espaco%d" % k, "size": [10, 0]})
lista.pop()  # rows at 0, 2, 4, 6
lista.append(rows[4])
# Phones: everything below the header in one column. Tablets (a shorter canvas): the list and the
# answer a little smaller, the result under the buttons.
lista_textos = column("lista_textos", lista, (0, -710), spacing=16)
tablet["Canvas/Activity3/lista_textos"] = {"position": [0, -515], "scale": 0.85}
resposta = card("resposta_activity3", (0, -1350), (1380, 480), color="#E8F7EE", radius=36, anchor="top",
                shadow=False, active=False,
                children=[text("titulo", "As frases falsas, corrigidas\nThe false sentences, fixed", 52, (0, 150),
                               (1300, 156), color=OK, bold=True)] +
                         [text("c%d" % k, "✔ " + s["fix"], 52, (0, 10 - 110 * k), (1300, 90), align="left")
                          for k, s in enumerate(a3["statements"][1:4])])
tablet["Canvas/Activity3/resposta_activity3"] = {"position": [0, -1040], "scale": 0.85}
a3_children = [
    header(a3["title"], a3["subtitle"], "Canvas/Activity3"),
    card("quadro", (0, -520), (1380, 320), color="#FFFFFF", radius=36, anchor="top", children=[
        emoji("arte", "draw:grand_canyon", (-580, 0), (150, 150)),
        text("instrucao", stacked(a3["instruction"]), 52, (90, 0), (1150, 300), align="left")]),
    lista_textos,
    resposta,
    button("conferir", "✔ Conferir\nCheck", (-330, -1700), (600, 160), color=OK, anchor="top"),
    button("video", "🎬 Vídeo\nVideo", (330, -1700), (600, 160), color=ORANGE, anchor="top"),
    button("voltar", "⬅ Quadro · Board", (0, 130), (560, 140), color=GREY, anchor="bottom"),
]
tablet["Canvas/Activity3/quadro"] = {"position": [0, -365], "scale": 0.85}
tablet["Canvas/Activity3/conferir"] = {"position": [-330, -1340]}
tablet["Canvas/Activity3/video"] = {"position": [330, -1340]}
pad(a3_children, 15, "vazio")
a3_children.append(card("resultado", (0, -1900), (1380, 180), color=OK, radius=48, anchor="top", active=False,
                        children=[text("t", "🎉 Muito bem! · Well done!", 52, (-220, 0), (820, 90), color="#FFFFFF",
                                       bold=True),
                                  button("seguir", "Decorar ➡\nDecorate", (430, 0), (480, 150), color="#FFFFFF",
                                         text_color=OK, size=52)]))
tablet["Canvas/Activity3/resultado"] = {"position": [0, -1515]}
activity3 = panel("Activity3", a3_children)
wire_switches("Canvas/Activity3/lista_textos", rows, 1)
bind("Canvas/Activity3/conferir", "windowtotheworld.checkBtn3")
bind("Canvas/Activity3/video", "windowtotheworld.GOTOLINK_Act3")
bind("Canvas/Activity3/voltar", "windowtotheworld.BacktoMenu")
# Back to the decoration with the tray out and no success shown from an earlier visit.
bind("Canvas/Activity3/resultado/seguir", "panels.Show", "Canvas/Activity3B/bandeja")
bind("Canvas/Activity3/resultado/seguir", "panels.Hide", "Canvas/Activity3B/selo_ok")
bind("Canvas/Activity3/resultado/seguir", "panels.Hide", "Canvas/Activity3B/sucesso")
bind("Canvas/Activity3/resultado/seguir", "windowtotheworld.VaiPara3B")

# ---------------------------------------------------------------- activity 3B (photo decoration)
b3 = C["activity3b"]
deco = []
for k, d in enumerate(b3["photos"], start=1):
    deco.append(card("foto_deco%d" % k, (0, 0), (1000, 1000), color=d["sky"], radius=30, shadow=False,
                     active=(k == 1), children=[emoji("arte", d["emoji"], (0, 60), (620, 620)),
                                                text("nome", d["title"], 52, (0, -400), (900, 90), color=INK,
                                                     bold=True)]))
fotos = {"name": "fotos", "anchor": "top", "position": [0, -1050], "size": [1040, 1040],
         "image": {"color": "#FFFFFF", "radius": 36, "shadow": True},
         "children": [{"name": "moldura", "size": [1000, 1000], "image": {"color": SOFT, "radius": 30}}] + deco +
                     [{"name": "PHOTO_WW3", "size": [1000, 1000]},
                      button("zerar", "↩️", (-440, 440), (130, 130), color=GREY, size=52),
                      button("salvar", "💾", (440, 440), (130, 130), color=OK, size=52)]}
bind("Canvas/Activity3B/fotos/zerar", "windowtotheworld.ZeraStickersPos")
bind("Canvas/Activity3B/fotos/salvar", "windowtotheworld.SaveImage")
stickers = []
for k, e in enumerate(b3["stickers"], start=1):
    x = -630 + (k - 1) * 180
    stickers.append({"name": "btn%03d" % k, "position": [x, 0], "size": [160, 160], "button": {},
                     "image": {"emoji": e}})
escolha = [button("escolher%d" % k, d["short"], (-460 + (k - 1) * 460, 110), (420, 120), color=ORANGE, size=52)
           for k, d in enumerate(b3["photos"], start=1)]
bandeja = card("bandeja", (0, 385), (1460, 420), color="#FFFFFF", radius=40, anchor="bottom",
               children=escolha + [{"name": "adesivos", "position": [0, -70], "size": [1460, 180],
                                    "children": stickers}])
# "I'm done" puts the tray away and the two success views (elements 4 and 5) take its place.
# The tray comes before the photo (element 2): a sticker lives under the photo's drop area once
# dropped, also when a reset puts it back in its tray place, so the photo is drawn over the tray.
a3b_children = [
    header(b3["title"], b3["subtitle"], "Canvas/Activity3B"),
    bandeja,
    fotos,
    text("instrucao", stacked(b3["instruction"]), 52, (0, -435), (1400, 150), anchor="top"),
    card("selo_ok", (0, 520), (1460, 170), color=SUN, radius=48, anchor="bottom", active=False,
         children=[text("t", "⭐ Carimbo 3 ganho! · Stamp 3 earned!", 52, box=(1400, 150), bold=True)]),
    card("sucesso", (0, 305), (1460, 200), color=OK, radius=48, anchor="bottom", active=False, blocks_input=True,
         children=[text("t", "Foto decorada!\nPhoto decorated!", 52, (-260, 0), (800, 170), color="#FFFFFF",
                        bold=True),
                   button("seguir", "Continuar ➡\nGo on", (450, 0), (480, 160), color="#FFFFFF", text_color=OK,
                          size=52)]),
    button("voltar", "⬅ Frases\nSentences", (-370, 85), (660, 150), color=GREY, anchor="bottom", size=52),
    button("terminei", "✔ Terminei!\nI'm done!", (370, 85), (660, 150), color=OK, anchor="bottom", size=52),
]
tablet["Canvas/Activity3B/instrucao"] = {"position": [0, -300]}
tablet["Canvas/Activity3B/fotos"] = {"scale": 0.7, "position": [0, -790]}
activity3b = panel("Activity3B", a3b_children)
for k in range(1, 4):
    bind("Canvas/Activity3B/bandeja/escolher%d" % k, "windowtotheworld.ClickPHOTO0%d" % k)
for k in range(1, 9):
    sticker = "Canvas/Activity3B/bandeja/adesivos/btn%03d" % k
    bind_event(sticker, "begin_drag", "sticker%d.BeginDrag" % k)
    bind_event(sticker, "drag", "sticker%d.Drag" % k)
    bind_event(sticker, "end_drag", "sticker%d.Drop" % k)
bind("Canvas/Activity3B/sucesso/seguir", "windowtotheworld.Goto_Selos2")
bind("Canvas/Activity3B/voltar", "windowtotheworld.gotoBackScreen3")
bind("Canvas/Activity3B/terminei", "panels.Hide", "Canvas/Activity3B/bandeja")
bind("Canvas/Activity3B/terminei", "windowtotheworld.checkBtn2")

# ---------------------------------------------------------------- activity 4 (the five-step quiz)
a4 = C["activity4"]
steps = []
for s, q in enumerate(a4["quiz"]):
    choices = []
    for c, label in enumerate(q["choices"]):
        # One under the other: a place's whole name on one line.
        choices.append({"name": "q%d_%s" % (s, "ab"[c]), "position": [0, -170 - 200 * c], "size": [1300, 170],
                        "button": {}, "image": {"color": BRAND, "radius": 40, "shadow": True},
                        "children": [{"name": "label", "stretch": [20, 0, 20, 0],
                                      "text": {"text": stacked(label), "size": 52, "color": "#FFFFFF", "bold": True}}]})
    steps.append(card("passo%d" % s, (0, -1225), (1380, 1060), radius=48, anchor="top", active=(s == 0), children=[
        {"name": "foto", "position": [0, 230], "size": [1300, 520], "image": {"color": q["sky"], "radius": 32},
         "children": [emoji("arte", q["emoji"], (0, 30), (380, 380)),
                      {"name": "faixa", "position": [0, -205], "size": [1260, 96],
                       "image": {"color": "#FFFFFF", "radius": 24},
                       "children": [text("pista", q["clue"], 52, box=(1220, 90), color=INK, bold=True)]}]},
        # Over the picture only: the clue below stays readable.
        {"name": "marcador", "active": False, "position": [0, 282], "size": [1300, 416],
         "image": {"color": "#22223BCC", "radius": 32},
         "children": [text("t", "✔ Resposta guardada · Answer saved", 64, box=(1200, 340), color="#FFFFFF",
                           bold=True)]},
    ] + choices))
    for c in "ab":
        bind("Canvas/Activity4/passo%d/q%d_%s" % (s, s, c), "windowtotheworld.ClickAnswer", "q%d_%s" % (s, c))
a4_children = [
    header(a4["title"], a4["subtitle"], "Canvas/Activity4"),
    card("pergunta", (0, -515), (1380, 300), color="#FFFFFF", radius=40, anchor="top", children=[
        emoji("arte", "🗺️", (-560, 0), (200, 200)),
        text("t", stacked(a4["instruction"]), 52, (100, 0), (1100, 260), align="left")]),
    button("voltar", "⬅ Quadro · Board", (0, 130), (560, 140), color=GREY, anchor="bottom"),
    # Shown by the fill-in steps, which this quiz does not use.
    text("escolhida", "Resposta escolhida · Answer chosen", 52, (0, -1840), (1380, 76), color=GREY,
         anchor="top", active=False),
    spacer("bandeiras"),
] + steps + [
    text("progresso", stacked(a4["progress"]), 52, (-360, -1840), (660, 156), color=GREY, anchor="top"),
    {"name": "resultado", "anchor": "top", "position": [360, -1840], "size": [700, 156],
     "children": [text("pendente", "⏳ Responda às 5\nAnswer all 5", 52, box=(700, 156), color=GREY),
                  text("passou", "✅ Tudo certo!\nAll done!", 52, box=(700, 156), color=OK, bold=True,
                       active=False)]},
    card("sucesso", (0, 0), (1200, 400), color=SUN, radius=48, active=False,
         children=[text("t", "🎉 Carimbo 4 ganho! · Stamp 4 earned!", 60, box=(1100, 300), bold=True)]),
]
assert [c["name"] for c in a4_children[5:10]] == ["passo0", "passo1", "passo2", "passo3", "passo4"]
activity4 = panel("Activity4", a4_children)
# Tablets: the lesson lifts the question (scaled to 0.8) by 220 units and the steps, the counters
# and the way back by 400, so they are laid out that much lower here and land under the header.
tablet["Canvas/Activity4/pergunta"] = {"position": [0, -(345 + 220)]}
tablet["Canvas/Activity4/voltar"] = {"anchor": "top", "position": [0, -(1700 + 400)]}
for s in range(5):
    tablet["Canvas/Activity4/passo%d" % s] = {"position": [0, -(960 + 400)], "scale": 0.9}
tablet["Canvas/Activity4/progresso"] = {"position": [-360, -(1530 + 400)]}
tablet["Canvas/Activity4/resultado"] = {"position": [360, -(1530 + 400)]}
bind("Canvas/Activity4/voltar", "windowtotheworld.BacktoMenu")

# ---------------------------------------------------------------- completion, stamps, hint, intro, alert
def finish_panel(name, emoji_char, title, body, extra):
    tablet["Canvas/%s/cartao" % name] = {"position": [0, -160], "scale": 0.85}
    return panel(name, [
        card("cartao", (0, -250), (1300, 1560), radius=56, anchor="top", pivot="top", children=[
            emoji("arte", emoji_char, (0, 590), (280, 280), animator={"*": "bounce"}),
            text("titulo", stacked(title), 104, (0, 330), (1200, 240), color=BRAND, bold=True),
            text("texto", stacked(body), 64, (0, 20), (1200, 360))] + extra)])


ja_ganhei = finish_panel("jaGanhei", "🎉", C["done"]["title"], C["done"]["body"], [
    button("quadro", "🏅 Ver o quadro\nSee the board", (0, -460), (1000, 180), size=72),
    button("menu", "🏠 Menu principal\nMain menu", (0, -665), (1000, 180), color=GREY, size=72),
    # The quiz's score, shown by the quiz at its end.
    text("placar", "", 104, (0, -245), (1200, 150), color=OK, bold=True, active=False)])
bind("Canvas/jaGanhei/cartao/quadro", "windowtotheworld.BacktoMenu")
bind("Canvas/jaGanhei/cartao/menu", "windowtotheworld.GotoMenu")
ja_ganhei2 = finish_panel("jaGanhei2", "🏅", C["stamps_panel"]["title"], C["stamps_panel"]["body"], [
    button("quadro", "⬅ Voltar ao quadro\nBack to the board", (0, -305), (1000, 180), size=72),
    button("ler1", "📰 " + C["stamps_panel"]["links"][0], (-330, -495), (620, 160), color="#FFFFFF",
           text_color=BRAND, size=54),
    button("ler2", "📰 " + C["stamps_panel"]["links"][1], (330, -495), (620, 160), color="#FFFFFF",
           text_color=BRAND, size=54),
    button("ler3", "📰 " + C["stamps_panel"]["links"][2], (-330, -675), (620, 160), color="#FFFFFF",
           text_color=BRAND, size=54),
    button("video", "🎬 " + C["stamps_panel"]["links"][3], (330, -675), (620, 160), color="#FFFFFF",
           text_color=BRAND, size=54)])
# The four reading links are small print on white pills: a place's name on one line.
for link in ja_ganhei2["children"][0]["children"][-4:]:
    link["children"][0]["_small_link"] = True
bind("Canvas/jaGanhei2/cartao/quadro", "windowtotheworld.BacktoMenu")
bind("Canvas/jaGanhei2/cartao/ler1", "windowtotheworld.OpenLink1")
bind("Canvas/jaGanhei2/cartao/ler2", "windowtotheworld.OpenLink2")
bind("Canvas/jaGanhei2/cartao/ler3", "windowtotheworld.OpenLink3")
bind("Canvas/jaGanhei2/cartao/video", "windowtotheworld.aVideoRedirect")

ganhei_over = {"name": "Ganhei_over", "active": False, "stretch": True, "blocks_input": True,
               "image": {"color": "#22223B99"}, "children": [
                   card("cartao", (0, 0), (1240, 900), radius=48, children=[
                       emoji("arte", "💡", (0, 300), (180, 180)),
                       text("titulo", "Dica · Hint", 60, (0, 160), (1100, 90), color=BRAND, bold=True),
                       text("texto", stacked(a2["hint"]), 52, (0, -40), (1100, 300)),
                       button("ok", "Entendi!\nGot it!", (-300, -320), (540, 170), size=52),
                       button("jogar", "📸 Caça às fotos\nPhoto hunt", (300, -320), (540, 170), color=ORANGE,
                              size=52)])]}
bind("Canvas/Ganhei_over/cartao/ok", "windowtotheworld.GotoSelo1Parte1")
bind("Canvas/Ganhei_over/cartao/jogar", "panels.Show", "Canvas/Activity")
bind("Canvas/Ganhei_over/cartao/jogar", "windowtotheworld.GotoSelo1Parte2")

video_obj = {"name": "videoObj", "stretch": True, "blocks_input": True, "image": {"color": "#1B1B2F"}, "children": [
    text("titulo", C["intro"]["title"], 72, (0, -200), (1400, 110), color="#FFFFFF", bold=True, anchor="top"),
    text("texto", C["intro"]["body"], 52, (0, -350), (1400, 180), color="#D9D9E0", anchor="top"),
    {"name": "tela", "position": [0, 60], "size": [1440, 810], "image": {"color": "#FFFFFF", "radius": 24}},
    {"name": "barra_fundo", "position": [0, -380], "size": [1440, 24], "image": {"color": "#FFFFFF33", "radius": 12}},
    {"name": "barra", "position": [0, -380], "size": [1440, 24], "image": {"color": SUN, "fill": 0, "radius": 12}},
    button("play", "▶", (-200, -560), (200, 200), color="#FFFFFF33", size=72, active=False),
    button("pause", "⏸", (-200, -560), (200, 200), color="#FFFFFF33", size=72, active=False),
    button("pular", "Pular ⏭ · Skip", (0, 200), (700, 170), color=ORANGE, anchor="bottom"),
    {"name": "carregando", "position": [0, 60], "size": [220, 220], "active": False,
     "image": {"color": "#00000000", "circle": True, "border": SUN, "border_width": 24}, "animator": {"*": "spin"}},
]}
bind("Canvas/videoObj/pular", "windowtotheworld.SkipVideo")
bind("Canvas/videoObj/play", "intro_player.PlayPauseVideo")
bind("Canvas/videoObj/pause", "intro_player.PlayPauseVideo")

# The alert shows over the screen but lets every tap through to what lies under it: a child may
# try again at once, and the photo hunt takes taps while its strip is stopped.
filtro = {"name": "filtro", "active": False, "stretch": True, "catches_pointer": False,
          "image": {"color": "#F25C5499"},
          "animator": {"alerta": "shake"},
          "children": [card("cartao", (0, 0), (900, 480), radius=48, children=[
              emoji("arte", "🙈", (0, 120), (180, 180)),
              text("t", "Ops! Tente de novo!\nOops! Try again!", 52, (0, -110), (860, 170), color="#C0392B",
                   bold=True)])]}
# The chime is made by the build from success_chime.json (tools/clips/make_chime.py).
audio2 = {"name": "audioSource2", "size": [0, 0], "animator": {}, "sound": {"clip": "sounds/lesson_success"}}

pop_up = {"piece": "message_box"}
bind("Canvas/popUp_Box/btn_ok", "FunctionsClass.Ok_msgClick")

canvas = {"name": "Canvas", "canvas": True, "image": {"color": BG}, "children": [
    top_bar, selos, activity, activity1, activity2, activity3, activity3b, activity4,
    ja_ganhei, ja_ganhei2, ganhei_over, video_obj, filtro, audio2, pop_up]}

W = "Canvas/"
components = [
    {"type": "FunctionsClass", "on": "Canvas", "refs": {"popUp_Box": "Canvas/popUp_Box"}},
    {"type": "windowtotheworld", "on": "Canvas",
     "refs": {"lista_textos": W + "Activity3/lista_textos", "resposta_activity3": W + "Activity3/resposta_activity3",
              "resposta_activity2_1": W + "Activity2/teste/resultado",
              "videoObj": W + "videoObj", "selos": W + "selos", "jaGanhei": W + "jaGanhei",
              "jaGanhei2": W + "jaGanhei2", "Ganhei_over": W + "Ganhei_over", "Activity": W + "Activity",
              "Activity1": W + "Activity1", "Activity2": W + "Activity2", "Activity3": W + "Activity3",
              "Activity3B": W + "Activity3B", "Activity4": W + "Activity4", "filtro": W + "filtro",
              "audioSource2": W + "audioSource2", "MyPhoto": W + "selos/minha_foto/moldura/MyPhoto",
              "result_txt": W + "selos/minha_foto/result_txt", "Functions": "FunctionsClass"},
     "values": {"Respostas": "\n".join(q["choices"][q["right"]] for q in a4["quiz"])}},
    {"type": "StreamVideo", "id": "intro_player", "on": W + "videoObj",
     "refs": {"image": W + "videoObj/tela", "videoObj": W + "videoObj", "loading": W + "videoObj/carregando",
              "PlayBTN": W + "videoObj/play", "PauseBTN": W + "videoObj/pause", "progressBar": W + "videoObj/barra"},
     "values": {"videoToPlay": "intro_2", "video_id": 1}},
    {"type": "StreamVideo", "id": "act1_player", "on": W + "Activity1/passo_video",
     "refs": {"image": W + "Activity1/passo_video/tela", "loading": W + "Activity1/passo_video/carregando",
              "PlayBTN": W + "Activity1/passo_video/play", "PauseBTN": W + "Activity1/passo_video/pause",
              "progressBar": W + "Activity1/passo_video/barra"},
     "values": {"videoToPlay": "activity_1", "video_id": 0}},
    {"type": "CriaImagens", "on": W + "Activity",
     "refs": {"imgGrp": W + "Activity/imgGrp", "GRP_Array": W + "Activity/janela/GRP_Array",
              "mask_foto": W + "Activity/mask_foto", "filtro": W + "filtro", "selos": W + "selos",
              "jaGanhei": W + "jaGanhei", "Activity": W + "Activity", "ww": "windowtotheworld",
              "Functions": "FunctionsClass", "placar": W + "Activity/placar/t"}},
    {"type": "PanelControls", "id": "panels", "on": "Canvas"},
] + [{"type": "ManageDragAndDrop", "id": "sticker%d" % k, "on": W + "Activity3B/bandeja/adesivos/btn%03d" % k,
      "refs": {"ww": "windowtotheworld"}} for k in range(1, 9)]

# The type scale of the look: buttons 72, body 64, small print (grey hints, secondary lines) as
# written, at least 48. Each text still fits its box (it shrinks to fit, never below the floor of
# the layout check), so the scale is applied here once rather than at every call above.
BUTTON_TYPE, BODY_TYPE, SMALL_TYPE = 72, 64, 48


def type_scale(v, parent_is_button=False):
    t = v.get("text")
    if isinstance(t, dict) and "size" in t and not v.pop("_small_link", False):
        if parent_is_button or "button" in v:
            t["size"] = max(t["size"], BUTTON_TYPE)
        elif t.get("color") == GREY:
            t["size"] = max(t["size"], SMALL_TYPE)
        else:
            t["size"] = max(t["size"], BODY_TYPE)
    for c in v.get("children", []):
        type_scale(c, "button" in v)


type_scale(canvas)

# Where a text on the scale would not fit its box, the size it is drawn at on phones is written
# instead (fitted_sizes.json, measured with the renderer's fitting): a panel's first frame then
# lays each text out once rather than searching for its size, and stays within the frame budget.
FITTED = json.load(open(os.path.join(HERE, "fitted_sizes.json"), encoding="utf-8"))
PHONE_FLOOR = 52  # the layout check's smallest text on phones


# Few sizes, so the glyphs drawn at one size serve many texts (each size is rasterized anew).
STEPS = (104, 80, 72, 64, 56, 52)


def quantized(size):
    return next((step for step in STEPS if step <= size), size)


def apply_fitted(v, path):
    p = path + "/" + v["name"] if "name" in v else path
    t = v.get("text")
    if isinstance(t, dict) and p in FITTED:
        # The photo hunt's cards are drawn 1.4 times larger on phones: their floor is lower.
        floor = 0 if "/imgGrp/" in p else PHONE_FLOOR
        t["size"] = max(quantized(min(t["size"], FITTED[p])), floor)
    for c in v.get("children", []):
        apply_fitted(c, p)


for child in canvas["children"]:
    apply_fitted(child, "Canvas")
for path, override in tablet.items():
    if isinstance(override.get("text"), dict):
        type_scale({"text": override["text"]})

doc = {
    "_about": "Janela para o Mundo · Window to the World: the lesson. Written by "
              "assets/content/lesson/scene.py from content.json; edit those and run the script.",
    "scene": "windowtotheworld",
    "views": [canvas],
    "components": components,
    "bindings": bindings,
    "landscape": landscape,
    "tablet": {
        **tablet,
        "Canvas/selos/minha_foto": {"scale": 0.8, "position": [0, 355]},
        "Canvas/selos/btn_meus_selos": {"position": [0, 90], "size": [900, 150]},
        **{"Canvas/selos/selo%d_%s" % (n, look): {"scale": 0.78, "position": list(STAMP_POS_TABLET[n - 1])}
           for n in range(1, 5) for look in ("falta", "ganho")},
    },
}
with open(OUT, "w", encoding="utf-8") as f:
    json.dump(doc, f, ensure_ascii=False, indent=1)
    f.write("\n")
print("wrote", os.path.normpath(OUT))
