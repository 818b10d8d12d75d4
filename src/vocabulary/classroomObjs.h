#pragma once
// The item board of one category (grid view of 2 × 2 pages and single view of one item a page)
// and the add-item form: photo from the image picker, a typed word, a voice recording.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/picker/picker.h"
#include "platform/picture/picture.h"
#include "platform/scene/component.h"
#include "platform/scene/scene.h"
#include "platform/sound/sound.h"
#include "platform/speech/speech.h"
#include "vocabulary/store.h"

namespace quillo {

class FunctionsClass;

class classroomObjs : public Component {
 public:
  using MyClass = quillo::MyClass;
  using JsonHelper = quillo::JsonHelper;

  // Board.
  FunctionsClass* Functions = nullptr;
  View* loading = nullptr;
  View* Titulo = nullptr;
  View* result_txt = nullptr;
  const ViewTemplate* Modelo_menu = nullptr;
  const ViewTemplate* Foto_modelo = nullptr;
  View* ScrollView1 = nullptr;  // single view
  View* ScrollView2 = nullptr;  // grid view
  View* BtnSolo = nullptr;
  View* BtnGrid = nullptr;
  std::array<View*, 100> itens{};
  std::array<View*, 100> fotos{};
  std::array<SoundSource, 100> sources{};  // element 4 of each item page
  int qtd_itens = 0;
  int qtd_fotos = 0;
  int id = 0;
  nlohmann::json CardArr = nlohmann::json::array();
  std::vector<BoardEntry> GlobalArr;

  // Add-item form.
  View* pop_form = nullptr;
  View* text_form = nullptr;
  View* text_record = nullptr;
  std::string InitMyFile;
  std::string InitMyText;
  std::optional<std::string> InitMyAudio;
  int ultima_rotacao = 0;
  int AudioFile = 0;
  SoundBuffer myClip;

  void Start() override;
  void Update(float dt) override;
  void OnDestroy() override;

  void InsertDefaultItens();
  void InsertPlusBtn();
  void InsereItemMenu(std::string Tipo, std::string capa, std::string foto, std::string name, std::string audio,
                      std::string rotacao);
  void InsereFoto(std::string Tipo, std::string foto, std::string name, std::string audio, std::string rotacao);
  void realinhaFotos();
  void ChamaFoto(int i);
  void click1view();
  void click4View();
  void PlaySom(int a);
  Step StartAudio(std::string filePath, int i);
  std::optional<Picture> LoadTexture(const std::string& FilePath);
  std::shared_ptr<const Picture> LoadNewSprite(const std::string& FilePath);
  void ChangeSAVEData(std::string scene);
  void GotoVocabulary();
  void GotoMenu();

  void ShowForm();
  void CancelForm();
  void Additem();
  void OpenCamera();
  void OnImageSelect(const std::string& imgPath, int orientation);
  void OnError(const std::string& errorMsg);
  bool CopyFile(const std::string& fileName, const std::string& name);
  void SaveMic();
  void RecordMic();
  void StopMic();
  void MyAnalyzer();
  void OkForm();
  // Plays the recording made in the form, before OK.
  Step OuvirGravacao();

  // Own items of this category on the board; the damaged-list flag of the stored list.
  int own_items() const;
  bool list_damaged() const { return list_damaged_; }
  // Every own tile's picture is in place, and so are the own item pages near the single view's
  // position while it is shown.
  bool pictures_ready() const;
  // Loads the waiting own pictures nearest what is shown, for about `budget_ms` (at least one),
  // and lets go of the large pictures of item pages far from the single view's position.
  void load_pending_pictures(double budget_ms);
  // Item pages within this many pages of the single view's position keep their large picture.
  static constexpr int kPagesKept = 2;
  // Own tiles within this many grid pages of the grid's position keep their picture.
  static constexpr int kGridPagesKept = 1;
  // Own pictures held now (decoded, not the placeholder), and their pixels' bytes.
  struct HeldPictures {
    int tiles = 0, pages = 0;
    size_t bytes = 0;
  };
  HeldPictures held_pictures() const;

 private:
  void status(const std::string& t);
  float page_pixels(const View* scroll_view) const;
  View* form_part(const char* name) const;
  // A message of the form: on the form, where the child reads it, and on the status line.
  void form_message(const std::string& t);
  // The photo of the own word just added: the reopened board shows its page.
  static inline std::string open_on_added_;
  std::string data_file(const std::string& base, const char* ext) const;
  bool media_taken(const std::string& base) const;
  // An own picture, the tile (k) or the item page (n) it belongs to, decoded while near the view.
  struct OwnPage {
    View* target;
    std::string path;
    int index;
    bool loaded = false;
  };
  std::vector<OwnPage> own_tiles_;
  std::vector<OwnPage> own_pages_;
  float single_page() const;  // the single view's position in item pages, from 1
  float grid_page() const;    // the grid's position in pages, from 0
  float grid_distance(const OwnPage& tile) const;
  bool single_shown() const;
  // What the board shows beside its items: the grid's page dots, a page turning in, the word
  // said when its page opens and the speaker pulsing while it plays, the form's level meter.
  void show_page_dots();
  void turn_pages();
  void say_word(int n);
  void end_word();
  void show_record_label(const std::string& t);
  View* dots_ = nullptr;
  int dots_page_ = -1, dots_pages_ = -1;
  int single_at_ = -1, grid_at_ = -1;
  int autoplay_page_ = 0;       // the item page whose word is waiting for its sound to load
  float autoplay_wait_ = 0;     // seconds waited for it
  int playing_page_ = 0;        // the page whose speaker pulses, until `playing_left_` runs out
  float playing_left_ = 0;
  Color word_card_{};           // the word card's colour while it is not highlighted
  VoiceDetector meter_;
  size_t meter_fed_ = 0;
  bool list_damaged_ = false;
  bool tablet_ = false;
  bool picker_open_ = false;
};

// Both scroll views hold pages of this width (layout units, one screen): the width a swipe
// snaps to.
inline constexpr float kBoardPageWidth = 1536;

// The text in front of an image picker error on the status line.
inline constexpr const char* kPickerErrorPrefix = "Seletor de imagens > ";

}  // namespace quillo
