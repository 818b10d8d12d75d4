/*
 * Fills a store with a fixed set of demo accounts, reports, links and directory rows, so that each
 * endpoint has something to answer with. The server runs it at start when seeding is on, after the
 * store is opened and before the first request is accepted. All writes go through the store's
 * add-if-absent calls inside one transaction, so it can run at each start on the same database.
 * The helpers build plain values and never touch the store. Reports depend on the order of
 * counter_fields(), and directory rows on their position in the table.
 */
#include <map>

#include "school_server/school_store.h"

namespace quillo::school {

namespace {

// Builds a report from the few counters worth naming. The result has one counter per entry of
// counter_fields(), in that order, because load_report pairs values with answer keys by index. A
// name in the map that counter_fields() lacks is dropped without notice, so spelling matters. The
// fixed time has the same layout as the one utc_now() writes for saved reports.
Report demo_report(const std::string& matricula, const std::string& email,
                   const std::map<std::string, int32_t>& values) {
  Report r;
  r.saved_at = "2026-02-10 14:30:00";
  r.app_id = "6";
  r.matricula = matricula;
  r.email = email;
  for (const auto& f : counter_fields()) {
    // Looks up by form name and puts 0 where the map has none, so that no position is skipped and
    // later counters stay in place.
    auto it = values.find(f.form_name);
    r.counters.push_back(it == values.end() ? 0 : it->second);
  }
  // The totals the app starts with.
  auto set_default = [&r, &values](const std::string& name, int32_t value) {
    // A value given by the caller wins, even an explicit 0. That is why this asks the map and not
    // the counter, where a given 0 and a filled-in 0 look the same.
    if (values.count(name)) return;
    // The index found here is valid in r.counters because the loop above pushed exactly one value
    // per field.
    for (size_t i = 0; i < counter_fields().size(); ++i) {
      if (counter_fields()[i].form_name == name) r.counters[i] = value;
    }
  };
  // These run after the zero fill and replace its zeros. None of the seeded maps names a total, so
  // Ana's report, for example, holds WW_Feitas 4 with WW_Total 4, and MV_Feitas 5 with MV_Total
  // 28.
  set_default("WW_Total", 4);
  set_default("AR_Total", 2);
  set_default("MV_Total", 28);
  return r;
}

// Rows as the directory serves them: id, code, address, phone, cep, UF, city, unit, type.
// Seq 31/32 are the same unit listed twice with different types; the later row is the one
// the app goes by.
const std::vector<BranchRow>& demo_branches() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid. Add new rows at the end: the caller numbers rows by position, and the id in the
  // first column repeats that number.
  static const std::vector<BranchRow> rows = {
      BranchRow{"1", "SP001", "Av. Paulista, 1000", "(11) 3251-0001", "01310-100", "SP", "São Paulo", "Paulista", "QMRT"},
      BranchRow{"2", "SP002", "Av. Ibirapuera, 2200", "(11) 5051-0002", "04029-200", "SP", "São Paulo", "Moema", "Filial"},
      BranchRow{"3", "SP003", "Rua Voluntários da Pátria, 1500", "(11) 2950-0003", "02011-000", "SP", "São Paulo", "Santana", "Franquia"},
      BranchRow{"4", "SP004", "Rua Tuiuti, 300", "(11) 2092-0004", "03081-000", "SP", "São Paulo", "Tatuapé", "Filial"},
      BranchRow{"5", "SP005", "Rua Coronel Quirino, 800", "(19) 3255-0005", "13025-001", "SP", "Campinas", "Cambuí", "Franquia"},
      BranchRow{"6", "SP006", "Av. Heitor Penteado, 100", "(19) 3256-0006", "13087-000", "SP", "Campinas", "Taquaral", "Filial"},
      BranchRow{"7", "SP007", "Rua Álvares Cabral, 450", "(16) 3610-0007", "14010-080", "SP", "Ribeirão Preto", "Jardim Botânico", "Franquia"},
      BranchRow{"8", "SP008", "Av. Ana Costa, 300", "(13) 3284-0008", "11060-001", "SP", "Santos", "Gonzaga", "Franquia"},
      BranchRow{"9", "RJ001", "Av. Nossa Senhora de Copacabana, 700", "(21) 2548-0009", "22050-002", "RJ", "Rio de Janeiro", "Copacabana", "QMRT"},
      BranchRow{"10", "RJ002", "Rua Conde de Bonfim, 400", "(21) 2264-0010", "20520-054", "RJ", "Rio de Janeiro", "Tijuca", "Filial"},
      BranchRow{"11", "RJ003", "Av. das Américas, 5000", "(21) 3325-0011", "22640-102", "RJ", "Rio de Janeiro", "Barra da Tijuca", "Franquia"},
      BranchRow{"12", "RJ004", "Rua Moreira César, 200", "(21) 2711-0012", "24230-054", "RJ", "Niterói", "Icaraí", "Filial"},
      BranchRow{"13", "MG001", "Rua Pernambuco, 1000", "(31) 3261-0013", "30130-151", "MG", "Belo Horizonte", "Savassi", "Filial"},
      BranchRow{"14", "MG002", "Av. Otacílio Negrão de Lima, 600", "(31) 3441-0014", "31365-450", "MG", "Belo Horizonte", "Pampulha", "Franquia"},
      BranchRow{"15", "MG003", "Av. Afonso Pena, 900", "(34) 3210-0015", "38400-128", "MG", "Uberlândia", "Centro", "Franquia"},
      BranchRow{"16", "BA001", "Av. Sete de Setembro, 3000", "(71) 3264-0016", "40140-000", "BA", "Salvador", "Barra", "Filial"},
      BranchRow{"17", "BA002", "Rua das Hortênsias, 500", "(71) 3240-0017", "41810-010", "BA", "Salvador", "Pituba", "QMRT"},
      BranchRow{"18", "BA003", "Av. Getúlio Vargas, 150", "(75) 3221-0018", "44025-010", "BA", "Feira de Santana", "Centro", "Franquia"},
      BranchRow{"19", "RS001", "Rua Padre Chagas, 200", "(51) 3346-0019", "90570-080", "RS", "Porto Alegre", "Moinhos de Vento", "Filial"},
      BranchRow{"20", "RS002", "Av. Getúlio Vargas, 1200", "(51) 3231-0020", "90150-004", "RS", "Porto Alegre", "Menino Deus", "Franquia"},
      BranchRow{"21", "RS003", "Rua Sinimbu, 1800", "(54) 3221-0021", "95020-002", "RS", "Caxias do Sul", "Centro", "Franquia"},
      BranchRow{"22", "PR001", "Av. Batel, 1500", "(41) 3342-0022", "80420-090", "PR", "Curitiba", "Batel", "QMRT"},
      BranchRow{"23", "PR002", "Av. Água Verde, 800", "(41) 3343-0023", "80620-200", "PR", "Curitiba", "Água Verde", "Filial"},
      BranchRow{"24", "PR003", "Av. Higienópolis, 400", "(43) 3324-0024", "86020-080", "PR", "Londrina", "Centro", "Franquia"},
      BranchRow{"25", "PE001", "Av. Boa Viagem, 3500", "(81) 3326-0025", "51021-000", "PE", "Recife", "Boa Viagem", "Filial"},
      BranchRow{"26", "PE002", "Estrada do Encanamento, 300", "(81) 3268-0026", "52070-000", "PE", "Recife", "Casa Forte", "Franquia"},
      BranchRow{"27", "PE003", "Av. Sigismundo Gonçalves, 100", "(81) 3429-0027", "53010-240", "PE", "Olinda", "Carmo", "Franquia"},
      BranchRow{"28", "SC001", "Rua Lauro Linhares, 900", "(48) 3234-0028", "88036-001", "SC", "Florianópolis", "Trindade", "Filial"},
      BranchRow{"29", "SC002", "Rua Felipe Schmidt, 250", "(48) 3224-0029", "88010-000", "SC", "Florianópolis", "Centro", "Franquia"},
      BranchRow{"30", "DF001", "SCS Quadra 2, Bloco A", "(61) 3224-0030", "70302-000", "DF", "Brasília", "Asa Sul", "QMRT"},
      BranchRow{"31", "SP009", "Rua Duque de Caxias, 600", "(16) 3625-0031", "14015-020", "SP", "Ribeirão Preto", "Centro", "Franquia"},
      BranchRow{"32", "SP010", "Rua Duque de Caxias, 600", "(16) 3625-0032", "14015-020", "SP", "Ribeirão Preto", "Centro", "Filial"},
      BranchRow{"33", "DF002", "SCN Quadra 5, Bloco B", "(61) 3327-0033", "70715-900", "DF", "Brasília", "Asa Norte", "Filial"},
      BranchRow{"34", "CE001", "Av. Dom Luís, 500", "(85) 3264-0034", "60160-230", "CE", "Fortaleza", "Aldeota", "Franquia"},
  };
  return rows;
}

}  // namespace

void seed_demo_data(Store& store, const std::string& domain) {
  store.in_transaction([&] {
    // The values are the address, short name, full name and course that check_user answers with.
    // Carla, João and Diego get no report below, which leaves accounts for trying the "no report"
    // answer.
    store.add_account_if_absent({"ana.souza" + domain, "Ana", "Ana Souza", "Kids 2"});
    store.add_account_if_absent({"bruno.lima" + domain, "Bruno", "Bruno Lima", "Teens 1"});
    store.add_account_if_absent({"carla" + domain, "Carla", "Carla Mendes", "Adults Basic"});
    store.add_account_if_absent({"joao.pereira" + domain, "João", "João Pereira", "Teens 3"});
    // Capitals on purpose: an entry typed in lower case is found but answered as stored.
    store.add_account_if_absent({"Diego.Alves" + domain, "Diego", "Diego Alves", "Adults Intermediate"});

    // The text "NULL" stands for an identifier the student does not have. The key and the report
    // must be given the same pair, since load_report builds its key from the request with the same
    // report_key call.
    store.add_report_if_absent(report_key("NULL", "ana.souza" + domain),
                               demo_report("NULL", "ana.souza" + domain,
                                           {{"WW_Feitas", 4}, {"WW_TempoA", 95}, {"WW_TempoB", 120},
                                            {"WW_TempoC", 80}, {"WW_TempoD", 150}, {"AR_Feitas", 2},
                                            {"AR_TempoA", 60}, {"AR_TempoB", 45}, {"MV_Feitas", 5},
                                            {"MV_TempoA", 30}, {"MV_TempoB", 12}, {"MV_TempoK", 41},
                                            {"MV_TempoW", 7}, {"MV_TempoAB", 19}}));
    // A less complete report than Ana's: WW_TempoC, for one, is not named and so is left at 0.
    store.add_report_if_absent(report_key("NULL", "bruno.lima" + domain),
                               demo_report("NULL", "bruno.lima" + domain,
                                           {{"WW_Feitas", 2}, {"WW_TempoA", 70}, {"WW_TempoB", 110},
                                            {"AR_Feitas", 1}, {"AR_TempoA", 33}, {"MV_Feitas", 3},
                                            {"MV_TempoC", 25}, {"MV_TempoD", 9}, {"MV_TempoAA", 14}}));
    // A student known by enrolment number only.
    store.add_report_if_absent(report_key("20240117", "NULL"), demo_report("20240117", "NULL",
                                                       {{"WW_Feitas", 1}, {"WW_TempoA", 64}, {"MV_Feitas", 1},
                                                        {"MV_TempoA", 22}}));

    // Relative links are served with this server's own address in front.
    const char* activities[] = {"/activity/checkpoint-1-14/", "/activity/checkpoint-2-15/",
                                "/activity/checkpoint-3-15/", "/activity/checkpoint-4-15/"};
    // The bound has to match the length of activities. Each pass stores two links to one activity,
    // one for each way a student can be identified.
    for (int i = 0; i < 4; ++i) {
      // Link names count from 1 while the array counts from 0: i = 0 gives
      // "quillo6-link1-matricula" with checkpoint-1-14. The names must match link_names(), because
      // the links endpoint leaves out stored names that are not in that list.
      std::string n = std::to_string(i + 1);
      // @VAR@ is stored and served as it is; the links endpoint only puts the base URL in front.
      // The activity value must begin with "/activity/", or auth_page shows no link to it.
      store.add_link_if_absent("quillo6-link" + n + "-matricula",
                               std::string("/wp-json/app/auth?matricula=@VAR@&activity=") + activities[i]);
      store.add_link_if_absent("quillo6-link" + n + "-email",
                               std::string("/wp-json/app/auth?email=@VAR@&activity=") + activities[i]);
    }

    const auto& rows = demo_branches();
    // The number passed is the position plus one, so index 30 becomes 31, the same as that row's
    // own id. This order keeps row 32 after row 31, its double.
    for (size_t i = 0; i < rows.size(); ++i) store.add_branch_if_absent(static_cast<int>(i + 1), rows[i]);
  });
}

}  // namespace quillo::school
