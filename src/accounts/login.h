#pragma once
// The enrolment sign-in: the student says where they study (state, city and school from the
// branch directory, or one of six location options), types a name and is signed in under it.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/scene/component.h"

namespace quillo {

class FunctionsClass;
class View;

class login : public Component {
 public:
  View* loading = nullptr;
  View* tela_inicial = nullptr;  // the branch directory: three lists and OK
  View* tela1 = nullptr;         // the six location options
  View* tela2 = nullptr;         // the sign-in form; children 0 and 1 are its two variants
  View* grp_options = nullptr;   // options 0..5; child 0 of each is its normal look, child 1 its selected look
  View* DDUF = nullptr;
  View* DDCidade = nullptr;
  View* DDUnidade = nullptr;
  View* Grp_Cidades = nullptr;
  View* Grp_Unidades = nullptr;
  View* OKButton = nullptr;
  View* email = nullptr;      // text input: the name
  View* matricula = nullptr;  // not read
  FunctionsClass* Functions = nullptr;
  View* barra_superior = nullptr;
  View* titulo = nullptr;
  View* meuItem = nullptr;
  // Shown when the directory could not be read, with a way to try again.
  View* erro_diretorio = nullptr;
  View* erro_texto = nullptr;
  // Greyed stand-ins for the steps still to come (city, school, confirm), so the card shows
  // the whole way from the start; each goes when its step opens.
  View* passo_cidade = nullptr;
  View* passo_unidade = nullptr;
  View* passo_ok = nullptr;

  std::string txt_email;
  std::string UF;
  std::string Cidade;
  std::string Unidade;
  std::string Filial;
  std::vector<std::string> uf_array;
  std::vector<std::string> cidade_array;
  std::vector<std::string> unidade_array;
  // The usable rows of the downloaded directory.
  std::optional<nlohmann::json> MyArray;
  std::string url;  // empty: the directory host's branch list

  void Awake() override;
  void Start() override;

  Step GetData(std::string address);
  void LoadCidades();
  void LoadUnidades();
  void HabilitaOK();
  void FindTipo();
  void SelectItem(int id);
  void ValidaCampos();
  void BuildUserData();
  void VoltaItens();
  void GotoLogin();
  // Between the directory panel and the six options.
  void MostraOpcoes();
  void VoltaDiretorio();

  static constexpr const char* kMsgNoConnection =
      "Não foi possível carregar as unidades. Verifique sua conexão. · Could not load the schools. Check your "
      "connection.";
  static constexpr const char* kMsgTryLater =
      "Não foi possível carregar as unidades agora. Tente de novo mais tarde. · Could not load the schools right "
      "now. Please try again later.";

 private:
  // Empties the list, then placeholder, the distinct names in order, and " ".
  void FillList(View* list, const std::string& placeholder, const std::vector<std::string>& names,
                const char* log_each, bool& attached, void (login::*handler)());
  void ShowDirectoryError(const std::string& message);
  std::string current_text(const View* list) const;

  bool uf_attached_ = false;
  bool cidade_attached_ = false;
  bool unidade_attached_ = false;
};

}  // namespace quillo
