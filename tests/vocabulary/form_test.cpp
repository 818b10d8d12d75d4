// The add-item form over the board: picker, recording, OK, and what happens when they fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/picture/picture.h"
#include "state/FunctionsClass.h"
#include "state/resample.h"
#include "support/hostile_media.h"
#include "vocab_fixture.h"

namespace quillo::testing {
namespace {

const std::string kPhoto = vocab_data("photo.jpg");

struct Form : VocabFixture {
  explicit Form(int category = 0) : b(&board(category)) {
    scripted.date_ = {2019, 3, 5};
    tap(b->itens[static_cast<size_t>(b->qtd_itens)]);  // the plus tile
  }
  classroomObjs& form() { return *b; }
  void choose(const std::string& path, int orientation = -1) {
    tap("Canvas/pop_form/foto");
    picker.pick(path, orientation);
  }
  std::vector<MyClass> stored() {
    auto items = JsonHelper::FromJson(shown(DataModel::instance().PlayerCards_Array));
    return items ? *items : std::vector<MyClass>{};
  }
  // After OK the board opens again; the pointer follows the new screen.
  void ok() {
    tap("Canvas/pop_form/ok");
    frames(1);
    b = &component<classroomObjs>();
  }
  classroomObjs* b;
};

TEST(AddItem, ThePlusTileOpensTheFormAndCancelKeepsWhatWasChosen) {
  Form f;
  EXPECT_TRUE(f.view("Canvas/pop_form").active_in_hierarchy());
  f.scripted.numbers = {123456};
  f.choose(kPhoto, 0);
  EXPECT_EQ(f.form().InitMyFile, "userImg_201935123456");
  f.tap("Canvas/pop_form/cancelar");
  EXPECT_FALSE(f.view("Canvas/pop_form").active_in_hierarchy());
  f.form().ShowForm();
  f.ok();
  ASSERT_EQ(f.stored().size(), 1u);
  EXPECT_EQ(f.stored()[0].imagem, "userImg_201935123456");
}

TEST(AddItem, TheChosenPhotoBecomesTwoResampledFilesFromOneDecode) {
  Form f;
  f.scripted.numbers = {123456};
  f.choose(kPhoto, 0);
  EXPECT_TRUE(f.log.has("<quillo>Clicked camera"));
  EXPECT_EQ(f.view("Canvas/rodape/result_txt").text->text, "Abri a camera e setei o Listener...");
  auto source = load_picture_file(kPhoto);
  ASSERT_TRUE(source);
  struct Size { const char* suffix; int w, h; };
  for (const Size s : {Size{".jpg", 1148, 1148}, Size{"_GD.jpg", 750, 1334}}) {
    const std::string path = f.files.data_path(std::string("userImg_201935123456") + s.suffix);
    auto written = f.files.read(path);
    ASSERT_TRUE(written) << path;
    EXPECT_EQ(*written, encode_jpeg(ResampleAndCrop(*source, s.w, s.h), 75)) << s.suffix;
  }
  auto before = f.files.read(kPhoto);
  EXPECT_EQ(std::filesystem::file_size(kPhoto), before->size());  // the chosen file is untouched
}

TEST(AddItem, OrientationCodesGiveTheStoredAngle) {
  struct Case { int code; int angle; std::string rotacao; };
  for (const Case& c : {Case{1, 180, "180"}, Case{3, 90, "90"}, Case{5, 0, "0"}, Case{2, -90, "-90"}}) {
    Form f;
    f.choose(kPhoto, c.code);
    EXPECT_EQ(f.form().ultima_rotacao, c.angle) << c.code;
    f.ok();
    ASSERT_EQ(f.stored().size(), 1u);
    EXPECT_EQ(f.stored()[0].rotacao, c.rotacao);
  }
  Form exif;
  exif.choose(vocab_data("photo_turned.jpg"));  // EXIF 6: left
  EXPECT_EQ(exif.form().ultima_rotacao, -90);
}

TEST(AddItem, OkStoresTheItemWritesTheRecordAndTheBoardShowsItLast) {
  Form f;
  f.choose(kPhoto, 0);
  f.run("type palavra Lápis de cor");
  f.ok();
  ASSERT_EQ(f.stored().size(), 1u);
  const MyClass m = f.stored()[0];
  EXPECT_EQ(m.id, 0);
  EXPECT_EQ(m.tipo, "1");
  EXPECT_EQ(m.texto, "Lápis de cor");
  EXPECT_EQ(m.audio, "");
  EXPECT_TRUE(f.data_file_exists("userinfo_ana@quillo.test.dat"));
  EXPECT_EQ(f.scene_name(), "classroomObjects");
  // 3 cards, the new item, then the plus tile.
  EXPECT_EQ(f.b->qtd_itens, 5);
  EXPECT_EQ(f.b->fotos[4]->child(3)->text->text, "Lápis de cor");
  EXPECT_EQ(f.b->itens[5]->child(0)->image->picture, "fotos/mycard_img");
  EXPECT_EQ(f.b->InitMyFile, "");  // the reopened screen starts with nothing pending
  // It opens on the new word: the single view at its page, the last.
  EXPECT_TRUE(f.b->ScrollView1->active_in_hierarchy());
  EXPECT_FLOAT_EQ(f.b->ScrollView1->scroll->normalized.x, 1);
  // A later visit of the board opens on the grid again.
  DataModel::instance().id_list = 0;
  f.open("classroomObjects");
  EXPECT_FALSE(f.component<classroomObjs>().ScrollView1->active_in_hierarchy());
}

TEST(AddItem, TwoPicturesOneAfterTheOtherStoreTheSecondAndKeepBothPairs) {
  Form f;
  f.scripted.numbers = {11111, 22222};
  f.choose(kPhoto, 0);
  f.choose(kPhoto, 0);
  f.ok();
  ASSERT_EQ(f.stored().size(), 1u);
  EXPECT_EQ(f.stored()[0].imagem, "userImg_20193522222");
  for (const char* n : {"userImg_20193511111.jpg", "userImg_20193511111_GD.jpg", "userImg_20193522222.jpg",
                        "userImg_20193522222_GD.jpg"})
    EXPECT_TRUE(f.data_file_exists(n)) << n;
}

TEST(AddItem, ANameAlreadyInTheDataFolderIsDrawnAgain) {
  Form f;
  std::ofstream(f.files.data_path("userImg_20193511111.jpg")) << "an earlier photo";
  f.scripted.numbers = {11111, 33333};
  f.choose(kPhoto, 0);
  EXPECT_EQ(f.form().InitMyFile, "userImg_20193533333");
  EXPECT_EQ(*f.files.read_text(f.files.data_path("userImg_20193511111.jpg")), "an earlier photo");
}

// Damaged and crafted files alike: a picture with 1 GiB behind it is refused by its size before
// it is read, a progressive one whose scans repeat is refused by the decoder.
TEST(AddItem, APictureThatDoesNotDecodeWritesNothingAndKeepsThePendingPhoto) {
  TempDir made;
  ASSERT_TRUE(sparse_file(made.path() + "/big.jpg", flat_jpeg(64, 64), 1ull << 30));
  write_file(made.path() + "/scans.jpg", repeated_scan_jpeg(640, 480, 2000));
  for (const std::string& bad : {vocab_data("not_a_picture.jpg"), made.path() + "/big.jpg", made.path() + "/scans.jpg"}) {
    SCOPED_TRACE(bad);
    Form f;
    f.scripted.numbers = {11111, 22222};
    f.choose(kPhoto, 3);
    f.choose(bad, 1);
    EXPECT_EQ(f.form().InitMyFile, "userImg_20193511111");
    EXPECT_EQ(f.form().ultima_rotacao, 90);
    EXPECT_FALSE(f.data_file_exists("userImg_20193522222.jpg"));
    EXPECT_FALSE(f.data_file_exists("userImg_20193522222_GD.jpg"));
    EXPECT_EQ(f.view("Canvas/rodape/result_txt").text->text, "Esta imagem não pôde ser lida · This picture could not be read");
  }
}

TEST(AddItem, PickerErrorsAndCancelsLeaveThePendingPhoto) {
  Form f;
  f.choose(kPhoto, 0);
  const std::string pending = f.form().InitMyFile;
  f.tap("Canvas/pop_form/foto");
  f.picker.fail("permission denied");
  // The picker's words stay on the status line, which the child does not see; the form says
  // what happened in both languages.
  EXPECT_EQ(f.view("Canvas/rodape/result_txt").text->text, "Seletor de imagens > permission denied");
  EXPECT_FALSE(f.view("Canvas/rodape/result_txt").active_in_hierarchy());
  EXPECT_EQ(f.view("Canvas/pop_form/aviso").text->text,
            "Não foi possível abrir suas fotos · Your photos could not be opened");
  EXPECT_TRUE(f.log.has("<quillo>Seletor de imagens > permission denied"));
  f.tap("Canvas/pop_form/foto");
  f.picker.cancel();
  EXPECT_EQ(f.form().InitMyFile, pending);
}

TEST(AddItem, ARecordingStoppedAfterThreeSecondsWritesTheWholeTenSecondBuffer) {
  Form f;
  f.choose(kPhoto, 0);
  f.scripted.numbers = {44444};
  f.tap("Canvas/pop_form/gravar");
  EXPECT_EQ(f.form().AudioFile, 1);
  EXPECT_EQ(f.view("Canvas/pop_form/gravar/text_record").text->text, "Recording... Click to stop");
  // The child reads its own label on the control and sees the level while the voice comes in.
  EXPECT_FALSE(f.view("Canvas/pop_form/gravar/text_record").active_in_hierarchy());
  EXPECT_EQ(f.view("Canvas/pop_form/gravar/rotulo").text->text, "Gravando… toque para parar\nRecording… tap to stop");
  f.frames(30);
  EXPECT_TRUE(f.view("Canvas/pop_form/gravar/medidor").active_in_hierarchy());
  EXPECT_GT(f.view("Canvas/pop_form/gravar/medidor/fill").scale.x, 0.2f);
  f.frames(3 * 60 - 30);
  f.tap("Canvas/pop_form/gravar");
  EXPECT_EQ(f.form().AudioFile, 0);
  EXPECT_EQ(f.view("Canvas/pop_form/gravar/text_record").text->text, "Recording Done!");
  EXPECT_EQ(f.view("Canvas/pop_form/gravar/rotulo").text->text,
            "✔ Gravado! · Recorded!\nGravar de novo · Record again");
  EXPECT_FALSE(f.view("Canvas/pop_form/gravar/medidor").active_in_hierarchy());
  ASSERT_EQ(f.form().InitMyAudio, "userAudio_20193544444");
  const std::string wav = f.files.data_path("userAudio_20193544444.wav");
  EXPECT_EQ(std::filesystem::file_size(wav), 44u + 441000u * 2);
  auto bytes = *f.files.read(wav);
  EXPECT_NE(bytes[44 + 2 * 1000] | bytes[45 + 2 * 1000], 0);         // a tone in the first seconds
  EXPECT_EQ(bytes[44 + 2 * 44100 * 5] | bytes[45 + 2 * 44100 * 5], 0);  // silence after the stop
  f.ok();
  EXPECT_EQ(f.stored()[0].audio, "userAudio_20193544444");
}

TEST(AddItem, OkWhileRecordingOrWithAFullBufferKeepsTheVoice) {
  for (int seconds : {2, 12}) {
    Form f;
    f.choose(kPhoto, 0);
    f.tap("Canvas/pop_form/gravar");
    f.frames(seconds * 60);
    f.ok();
    ASSERT_EQ(f.stored().size(), 1u) << seconds;
    const std::string audio = f.stored()[0].audio;
    EXPECT_FALSE(audio.empty()) << seconds;
    EXPECT_TRUE(f.data_file_exists(audio + ".wav")) << seconds;
  }
}

TEST(AddItem, NoMicrophoneShowsAMessageAndTheControlStaysIdle) {
  Form f;
  f.microphone.set_none(true);
  f.tap("Canvas/pop_form/gravar");
  EXPECT_EQ(f.form().AudioFile, 0);
  EXPECT_EQ(f.view("Canvas/rodape/result_txt").text->text, "Nenhum microfone encontrado · No microphone found");
  EXPECT_EQ(f.view("Canvas/pop_form/gravar/text_record").text->text, "Gravar voz · Record voice");
}

// The form stays open with what was typed, and says on itself what is missing.
TEST(AddItem, OkWithoutAPhotoStoresNothingHidesTheCoverAndSaysWhyOnTheForm) {
  Form f;
  f.run("type palavra gato");
  f.ok();
  EXPECT_TRUE(f.log.has("<quillo>NADA GRAVADO <<<<<<<<<<<<<<"));
  EXPECT_EQ(shown(DataModel::instance().PlayerCards_Array), "");
  EXPECT_FALSE(f.view("Canvas/loading").active());
  EXPECT_TRUE(f.view("Canvas/pop_form").active());
  EXPECT_EQ(f.view("Canvas/pop_form/palavra").input->text, "gato");
  EXPECT_EQ(f.view("Canvas/pop_form/aviso").text->text, "Escolha uma foto primeiro · Choose a photo first");
  EXPECT_EQ(f.view("Canvas/rodape/result_txt").text->text, "Escolha uma foto primeiro · Choose a photo first");
  // Choosing the photo takes the message away; OK then stores the word.
  f.choose(kPhoto, 0);
  EXPECT_EQ(f.view("Canvas/pop_form/aviso").text->text, "");
  f.ok();
  ASSERT_EQ(f.stored().size(), 1u);
  EXPECT_EQ(f.stored()[0].texto, "gato");
}

// The chosen photo shows in the form, turned as its tile will be.
TEST(AddItem, TheChosenPhotoShowsInTheFormTurnedByItsAngle) {
  Form f;
  View& preview = f.view("Canvas/pop_form/previa/imagem");
  EXPECT_FALSE(preview.image->pixels);
  f.choose(kPhoto, 2);
  ASSERT_TRUE(preview.image->pixels);
  EXPECT_EQ(preview.image->pixels->width, 600);
  EXPECT_FLOAT_EQ(preview.rotation, -90);
  EXPECT_EQ(preview.image->emoji, "");
}

// The child hears the recording before OK; there is nothing to hear before one is made.
TEST(AddItem, TheRecordingCanBeHeardBeforeOk) {
  Form f;
  f.choose(kPhoto, 0);
  View& listen = f.view("Canvas/pop_form/ouvir");
  EXPECT_FALSE(listen.button->interactable);
  f.scripted.numbers = {44444};
  f.tap("Canvas/pop_form/gravar");
  f.frames(60);
  EXPECT_FALSE(listen.button->interactable) << "not while recording";
  f.tap("Canvas/pop_form/gravar");
  ASSERT_TRUE(listen.button->interactable);
  f.tap("Canvas/pop_form/ouvir");
  f.frames(2);
  ASSERT_FALSE(f.sound.played().empty());
  EXPECT_EQ(f.sound.played().back(), "file://" + f.files.data_path("userAudio_20193544444.wav"));
  EXPECT_TRUE(f.view("Canvas/pop_form").active());
}

// The record cannot be written (a full disk): the child reads why until the box is closed, the
// board keeps showing what the record holds, and the form keeps the photo, word and voice for a
// second OK once there is room.
TEST(AddItem, ARecordThatCannotBeWrittenKeepsTheMessageTheBoardAndTheForm) {
  Form f;
  namespace fs = std::filesystem;
  fs::create_directory(f.files.data_path("userinfo_ana@quillo.test.dat.tmp"));  // the record's write fails
  f.choose(kPhoto, 0);
  f.run("type palavra gato");
  classroomObjs* before = f.b;
  f.ok();
  f.frames(10);
  EXPECT_EQ(f.b, before) << "the board was not opened again";
  EXPECT_EQ(f.b->qtd_itens, 4);
  EXPECT_EQ(shown(DataModel::instance().PlayerCards_Array), "") << "the app state holds what the record holds";
  EXPECT_TRUE(f.view("Canvas/popUp_Box").active());
  EXPECT_EQ(f.view("Canvas/popUp_Box/msg").text->text, FunctionsClass::kMsgNotSaved);
  EXPECT_TRUE(f.view("Canvas/pop_form").active());
  EXPECT_FALSE(f.view("Canvas/loading").active());
  EXPECT_NE(f.view("Canvas/pop_form/aviso").text->text, "");
  f.tap("Canvas/popUp_Box/btn_ok");
  EXPECT_FALSE(f.view("Canvas/popUp_Box").active());

  fs::remove(f.files.data_path("userinfo_ana@quillo.test.dat.tmp"));
  f.ok();
  ASSERT_EQ(f.stored().size(), 1u);
  EXPECT_EQ(f.stored()[0].texto, "gato");
  EXPECT_EQ(f.b->qtd_itens, 5);
}

TEST(AddItem, ADamagedListShowsTheCardsAndRefusesToAddKeepingTheText) {
  VocabFixture f;
  const std::string damaged = R"({"Items": [{"id": 0, "tipo": "1", "imagem": "mine")";
  DataModel::instance().PlayerCards_Array = damaged;
  auto& b = f.board(0);
  EXPECT_EQ(b.qtd_fotos, 3);
  b.ShowForm();
  b.OpenCamera();
  f.picker.pick(kPhoto, 0);
  b.OkForm();
  f.frames(1);
  EXPECT_EQ(*DataModel::instance().PlayerCards_Array, damaged);
  EXPECT_EQ(f.scene_name(), "classroomObjects");
  EXPECT_FALSE(f.view("Canvas/loading").active());
  EXPECT_TRUE(f.view("Canvas/popUp_Box").active());
}

TEST(AddItem, ACategoryWith98ItemsRefusesTheNext) {
  VocabFixture f;
  std::vector<MyClass> items;
  for (int k = 0; k < 95; ++k) items.push_back(MyClass{0, "1", "x" + std::to_string(k), "", "", "0"});
  DataModel::instance().PlayerCards_Array = JsonHelper::ToJson(items, true);
  auto& b = f.board(0);  // 3 cards + 95 own items = 98
  b.ShowForm();
  b.OpenCamera();
  f.picker.pick(kPhoto, 0);
  b.OkForm();
  EXPECT_EQ(JsonHelper::FromJson(*DataModel::instance().PlayerCards_Array)->size(), 95u);
  EXPECT_EQ(f.view("Canvas/rodape/result_txt").text->text, "Esta categoria já tem 98 itens · This category already has 98 items");
  EXPECT_TRUE(f.view("Canvas/popUp_Box").active());
}

TEST(AddItem, TheBoardStopsListeningToThePickerWhenItsScreenEnds) {
  Form f;
  f.tap("Canvas/pop_form/foto");
  EXPECT_TRUE(f.picker.is_open());
  f.form().GotoMenu();
  f.frames(1);
  EXPECT_FALSE(f.picker.is_open());
  f.picker.pick(kPhoto, 0);  // waits for a next open; nothing of the old screen runs
  EXPECT_EQ(f.scene_name(), "menu");
}

}  // namespace
}  // namespace quillo::testing
