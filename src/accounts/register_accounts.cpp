#include "accounts/login.h"
#include "accounts/login_intro.h"
#include "accounts/selectusers.h"
#include "platform/scene/registry.h"
#include "state/FunctionsClass.h"

namespace quillo {

void register_accounts(Registry& r) {
  r.add<selectusers>("selectusers")
      .component("Functions", &selectusers::Functions, "FunctionsClass")
      .ref("loading", &selectusers::loading)
      .ref("UserList", &selectusers::UserList)
      .templ("Modelo_user", &selectusers::Modelo_user)
      .ref("vazio", &selectusers::vazio)
      .op("chamaUser", &selectusers::chamaUser)
      .op("GotoLogin", &selectusers::GotoLogin)
      .op("GotoMenu", &selectusers::GotoMenu);

  r.add<login_intro>("login_intro")
      .ref("loading", &login_intro::loading)
      .ref("tela_inicial", &login_intro::tela_inicial)
      .ref("tela2", &login_intro::tela2)
      .ref("email", &login_intro::email)
      .component("Functions", &login_intro::Functions, "FunctionsClass")
      .value("AccountURL", &login_intro::AccountURL)
      .ref("grp_options", &login_intro::grp_options)
      .ref("grp_continuar", &login_intro::grp_continuar)
      .ref("dominio", &login_intro::dominio)
      .ref("btn_entrar", &login_intro::btn_entrar)
      .op("GotoTelaInicial", &login_intro::GotoTelaInicial)
      .op("GotoTela2", &login_intro::GotoTela2)
      .op("GotoVorna", &login_intro::GotoVorna)
      .op("ValidaCampos", &login_intro::ValidaCampos)
      .op("checkAccount", &login_intro::checkAccount)
      .op("GotoLogin", &login_intro::GotoLogin)
      .op("Continuar", &login_intro::Continuar);

  r.add<login>("login")
      .ref("loading", &login::loading)
      .ref("tela_inicial", &login::tela_inicial)
      .ref("tela1", &login::tela1)
      .ref("tela2", &login::tela2)
      .ref("grp_options", &login::grp_options)
      .ref("DDUF", &login::DDUF)
      .ref("DDCidade", &login::DDCidade)
      .ref("DDUnidade", &login::DDUnidade)
      .ref("Grp_Cidades", &login::Grp_Cidades)
      .ref("Grp_Unidades", &login::Grp_Unidades)
      .ref("OKButton", &login::OKButton)
      .ref("email", &login::email)
      .ref("matricula", &login::matricula)
      .component("Functions", &login::Functions, "FunctionsClass")
      .ref("barra_superior", &login::barra_superior)
      .ref("titulo", &login::titulo)
      .ref("meuItem", &login::meuItem)
      .ref("erro_diretorio", &login::erro_diretorio)
      .ref("erro_texto", &login::erro_texto)
      .ref("passo_cidade", &login::passo_cidade)
      .ref("passo_unidade", &login::passo_unidade)
      .ref("passo_ok", &login::passo_ok)
      .value("url", &login::url)
      .op("GetData", &login::GetData)
      .op("LoadCidades", &login::LoadCidades)
      .op("LoadUnidades", &login::LoadUnidades)
      .op("HabilitaOK", &login::HabilitaOK)
      .op("FindTipo", &login::FindTipo)
      .op("SelectItem", &login::SelectItem)
      .op("ValidaCampos", &login::ValidaCampos)
      .op("BuildUserData", &login::BuildUserData)
      .op("VoltaItens", &login::VoltaItens)
      .op("GotoLogin", &login::GotoLogin)
      .op("MostraOpcoes", &login::MostraOpcoes)
      .op("VoltaDiretorio", &login::VoltaDiretorio);
}

}  // namespace quillo
