// End to end: the headless app, driven by scripts, against the reference school server on loopback.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/register_all.h"
#include "app/scene_table.h"
#include "checkpoints/checkpoint.h"
#include "platform/http/http_client.h"
#include "state/DataModel.h"
#include "state/FunctionsClass.h"
#include "state/record/PlayerData.h"
#include "state/record/nrbf.h"
#include "support/ar_synthetic.h"
#include "support/fixture.h"
#include "support/loopback_server.h"

extern char** environ;

namespace quillo {
namespace {

const std::string kBin = QUILLO_BINARY_DIR;
const std::string kScripts = std::string(QUILLO_TEST_DATA) + "/../e2e/scripts";

std::string read_file(const std::string& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Starts a program with stdout and stderr sent to files; returns its pid.
pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int wait_exit(pid_t pid, int seconds) {
  for (int k = 0; k < seconds * 20; ++k) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string out = dir.path() + "/server.out";
    server = spawn({kBin + "/tools/school_server/quillo-school-server", "--port", "0", "--db", dir.path() + "/school.db",
                    "--seed"},
                   out, dir.path() + "/server.log");
    ASSERT_GT(server, 0);
    for (int k = 0; k < 100 && port.empty(); ++k) {
      const std::string s = read_file(out);
      const size_t at = s.find("listening on 127.0.0.1:");
      if (at != std::string::npos && s.find('\n', at) != std::string::npos)
        port = s.substr(at + 23, s.find('\n', at) - at - 23);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(port.empty()) << read_file(dir.path() + "/server.log");
    host = "http://127.0.0.1:" + port;
    std::ofstream(dir.path() + "/settings.json")
        << R"({ "school_server_host": ")" << host << R"(", "directory_host": ")" << host
        << R"(", "platform_address": ")" << host << R"(" })";
    std::filesystem::create_directories(data());
  }
  void TearDown() override {
    if (server > 0) {
      kill(server, SIGTERM);
      wait_exit(server, 5);
    }
  }
  std::string data() const { return dir.path() + "/data"; }

  // Runs one script; the failure message of the driver comes back on error.
  void run_script(const std::string& name, const std::string& screen = "1080x1920",
                  const std::string& settings_name = "settings.json", const std::vector<std::string>& extra = {}) {
    const std::string out = dir.path() + "/" + name + ".out", err = dir.path() + "/" + name + ".err";
    std::vector<std::string> args = {kBin + "/quillo", "--headless", "--quiet", "--screen", screen, "--data", data(),
                                     "--settings", dir.path() + "/" + settings_name, "--seed", "7", "--out",
                                     dir.path() + "/shots", "--script", kScripts + "/" + name};
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t app = spawn(args, out, err);
    ASSERT_GT(app, 0);
    const int code = wait_exit(app, 120);
    EXPECT_EQ(code, 0) << read_file(err) << read_file(out);
  }
  void copy_record(const std::string& fixture, const std::string& as) {
    std::filesystem::copy_file(std::string(QUILLO_TEST_DATA) + "/records/" + fixture, data() + "/" + as,
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Writes a record of the fixture's values with some of them replaced; returns its bytes.
  std::vector<uint8_t> write_json_record(const std::string& fixture, const nlohmann::json& changes,
                                         const std::string& as) {
    auto j = nlohmann::json::parse(read_file(std::string(QUILLO_TEST_DATA) + "/records/" + fixture));
    j.update(changes);
    const auto bytes = write_record(player_data_from_json(j));
    std::ofstream(data() + "/" + as, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  }
  PlayerData record(const std::string& file) {
    const std::string bytes = read_file(data() + "/" + file);
    auto r = read_record(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (!r) throw std::runtime_error(file + ": " + r.error());
    return r.value();
  }

  testing::TempDir dir;
  pid_t server = -1;
  std::string port, host;
};

TEST_F(EndToEnd, StartUpTourReachesTheUserPicker) { run_script("startup.txt"); }

class Layouts : public EndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(Layouts, DeviceTourThroughEveryArea) {
  copy_record("vocab_items.dat", "userinfo_20231234.dat");
  run_script("device_tour.txt", GetParam());
}

TEST_P(Layouts, EmailSignInReportLoadAndUpload) { run_script("email_signin.txt", GetParam()); }

TEST_P(Layouts, EnrolmentSignInThroughTheDirectory) { run_script("enrolment_directory.txt", GetParam()); }

TEST_P(Layouts, EnrolmentSignInThroughTheLocationOptions) { run_script("enrolment_options.txt", GetParam()); }

TEST_P(Layouts, TourOfEveryScreen) { run_script("tour.txt", GetParam()); }

// The lesson with the built clips: the intro closes itself, four activities, four stamps, and
// the record holds them with their times.
TEST_P(Layouts, TheWholeLessonEarnsFourStampsThatTheRecordKeeps) {
  copy_record("vocab_items.dat", "userinfo_20231234.dat");
  run_script("lesson.txt", GetParam());
  const PlayerData r = record("userinfo_20231234.dat");
  EXPECT_TRUE(r.ww_selo1 && r.ww_selo2 && r.ww_selo3 && r.ww_selo4);
  EXPECT_EQ(r.ww_feitas, 4);
  EXPECT_EQ(r.ww_tempoD, 11) << "five quiz steps, 2.1 seconds apart in the script, timed from the label";
}

// The lesson photo refused when it is no picture, then set and turned; stickers on the photo;
// the decorated screen saved once the gallery allows it.
TEST_P(Layouts, TheLessonPhotoIsSetAndADecoratedPhotoGoesToTheGallery) {
  copy_record("vocab_items.dat", "userinfo_20231234.dat");
  const std::string pictures = dir.path() + "/pictures";
  run_script("lesson_photos.txt", GetParam(), "settings.json", {"--pictures", pictures});
  EXPECT_TRUE(std::filesystem::exists(pictures + "/GalleryTest/My_img_1.png"));
  EXPECT_FALSE(std::filesystem::exists(pictures + "/GalleryTest/My_img_2.png")) << "the denied save wrote nothing";
  const PlayerData r = record("userinfo_20231234.dat");
  EXPECT_EQ(shown(r.my_photo).rfind("userImg_foto_", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Screens, Layouts, ::testing::Values("1080x1920", "1536x2048"),
                         [](const auto& i) { return std::string(i.param[0] == '1' && i.param[1] == '0' ? "phone" : "tablet"); });

// The tour on the other shapes the app meets: landscape tablets, a 16:10 tablet with the phone
// layout, a small phone and a tall one.
class Shapes : public EndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(Shapes, TourOfEveryScreen) { run_script("tour.txt", GetParam()); }

INSTANTIATE_TEST_SUITE_P(Screens, Shapes,
                         ::testing::Values("2048x1536", "2224x1668", "1024x768", "1200x1920", "720x1280", "1080x2400"),
                         [](const auto& i) { return "s" + std::string(i.param); });

// The AR screens with a recorded camera: the printed picture seen from the student's side, in
// frames shaped like the screen (a phone's camera turns with it).
class ArShapes : public EndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(ArShapes, TheArScreensFindThePrintedPicture) {
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(GetParam(), "%dx%d", &w, &h), 2);
  const int fw = w < h ? 720 : 1280, fh = w < h ? 1280 : 720;
  const std::string frames = dir.path() + "/frames";
  std::filesystem::create_directories(frames);
  const Picture target = make_target_picture(kTargetWidth, kTargetHeight, kTargetSeed);
  const auto k = CameraIntrinsics::typical(fw, fh);
  for (int i = 0; i < 3; ++i)
    save_png(frames + "/frame" + std::to_string(i) + ".png",
             testing::render_view(target, 1.0, k, testing::pose_at(-40 + i, 0, 0, 0, 0.05, w < h ? 1.25 : 1.5), fw, fh, 10 + i));
  run_script("ar_screens.txt", GetParam(), "settings.json", {"--first-scene", "AR-menu", "--camera", frames});
}

INSTANTIATE_TEST_SUITE_P(Screens, ArShapes, ::testing::Values("1080x1920", "1536x2048", "2048x1536", "720x1280"),
                         [](const auto& i) { return "s" + std::string(i.param); });

// Saves the app was killed in left their temporary files; the next start removes them and
// keeps every finished file.
TEST_F(EndToEnd, StartUpRemovesTheTemporaryFilesOfInterruptedSaves) {
  const std::vector<std::string> left = {"userImg_2026121510001.jpg.tmp", "userImg_2026121510001_GD.jpg.tmp",
                                         "userinfo_ana.dat.tmp", "userAudio_2026121510002.wav.tmp"};
  for (const auto& name : left) std::ofstream(data() + "/" + name) << "half";
  std::ofstream(data() + "/userImg_2026121510003.jpg") << "a finished photo";
  run_script("startup.txt");
  for (const auto& name : left) {
    EXPECT_FALSE(std::filesystem::exists(data() + "/" + name)) << name;
    EXPECT_NE(read_file(data() + "/quillo.log").find("files: removed " + name + ", left by an interrupted save"),
              std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::exists(data() + "/userImg_2026121510003.jpg"));
}

TEST_F(EndToEnd, CheckpointLinksComeFromTheSchoolWithTheStudentFilledIn) {
  // In process, with the real HTTP client, so the links the screen keeps can be read.
  auto http = make_curl_http_client();
  testing::EngineFixture f(scene_table(), {1080, 1920}, testing::source_assets(), http.get());
  register_all(f.registry);
  f.settings.set(setting::school_server_host, host);
  f.settings.set(setting::platform_address, host);
  DataModel::reset();
  DataModel::instance().matricula = "NULL";
  DataModel::instance().email = "ana.souza@quillo.test";
  ASSERT_TRUE(f.engine->open_now("checkpoints")) << f.engine->last_error();
  auto* screen = f.scene().find_component_of<checkpoint>();
  ASSERT_NE(screen, nullptr);
  for (int k = 0; k < 3000 && !f.log.contains("<quillo> Peguei os links"); ++k) {
    f.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(f.log.contains("<quillo> Peguei os links"));
  for (const Text* link : {&screen->link1_m, &screen->link2_m, &screen->link3_m, &screen->link4_m}) {
    ASSERT_TRUE(link->has_value());
    EXPECT_EQ((*link)->find("@VAR@"), std::string::npos) << **link;
    EXPECT_NE((*link)->find("NULL"), std::string::npos) << **link;
  }
  for (const Text* link : {&screen->link1_e, &screen->link2_e, &screen->link3_e, &screen->link4_e}) {
    ASSERT_TRUE(link->has_value());
    EXPECT_NE((*link)->find("ana.souza@quillo.test"), std::string::npos) << **link;
  }
  // The pages are the same for every student.
  f.run("tap Canvas/lista/btn1\nwait 2.1\ntap Canvas/lista/btn4");
  ASSERT_EQ(f.browser.urls.size(), 2u);
  EXPECT_EQ(f.browser.urls[0], host + "/activity/checkpoint-1-14/");
  EXPECT_EQ(f.browser.urls[1], host + "/activity/checkpoint-4-15/");
}

TEST_F(EndToEnd, SchoolServerDownLeavesEveryScreenUsable) {
  // A port nothing listens on: the stopped server's.
  kill(server, SIGTERM);
  wait_exit(server, 5);
  server = -1;
  std::ofstream(dir.path() + "/down.json") << R"({ "school_server_host": ")" << host << R"(", "directory_host": ")"
                                           << host << R"(" })";
  run_script("server_down.txt", "1080x1920", "down.json");
}

TEST_F(EndToEnd, AnAnswerOfMegabytesAddsOnlyItsStartToTheLog) {
  // The reference directory's rows, repeated into an answer of about 3 MB.
  httplib::Client school("127.0.0.1", std::stoi(port));
  auto rows = school.Get("/filiais-zr/dadosc/get2");
  ASSERT_TRUE(rows);
  const nlohmann::json sample = nlohmann::json::parse(rows->body);
  ASSERT_FALSE(sample.empty());
  const size_t count = 3'000'000 / (rows->body.size() / sample.size()) + 1;
  nlohmann::json big = nlohmann::json::array();
  for (size_t k = 0; k < count; ++k) {
    nlohmann::json row = sample[k % sample.size()];
    row[0] = std::to_string(100000 + k);
    big.push_back(row);
  }
  const std::string answer = big.dump();
  ASSERT_GT(answer.size(), 2'500'000u);
  httplib::Server directory;
  directory.Get("/filiais-zr/dadosc/get2", [&answer](const httplib::Request&, httplib::Response& res) {
    res.set_content(answer, "application/json");
  });
  testing::LoopbackServer running(directory);
  ASSERT_TRUE(running.start());
  std::ofstream(dir.path() + "/big.json") << R"({ "school_server_host": ")" << host
                                          << R"(", "directory_host": "http://127.0.0.1:)" << running.port() << R"(" })";

  run_script("big_directory.txt", "1080x1920", "big.json");
  const std::string log = read_file(data() + "/quillo.log");
  EXPECT_LT(log.size(), 100'000u) << "an answer of " << answer.size() << " bytes";
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 1000u) << line.substr(0, 100);
}

TEST_F(EndToEnd, UploadReachesTheSchoolAndLoadsBack) {
  // The device's counters go up, and a later report load brings them back.
  // A record of the fixture's progress for a student the school knows.
  auto j = nlohmann::json::parse(read_file(std::string(QUILLO_TEST_DATA) + "/records/null_ids_progress.json"));
  j["email"] = "carla@quillo.test";
  const auto bytes = write_record(player_data_from_json(j));
  std::ofstream(data() + "/userinfo_carla@quillo.test.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  run_script("upload.txt");
}

TEST_F(EndToEnd, SigningInAgainByEmailKeepsTheDevicesItemsAndPhotoAndWritesNothingWhenNothingChanged) {
  // Both students have own items and a photo on this device; only Ana has a report at the school.
  const nlohmann::json ana = {{"matricula", "NULL"}, {"email", "ana.souza@quillo.test"},
                              {"my_photo", "userImg_ana.jpg"}, {"ultima_rotacao", 90}};
  write_json_record("vocab_items.json", ana, "userinfo_ana.souza@quillo.test.dat");
  const nlohmann::json carla = {{"matricula", "NULL"}, {"email", "carla@quillo.test"}, {"ww_feitas", 3},
                                {"my_photo", "userImg_carla.jpg"}};
  const auto carla_bytes = write_json_record("vocab_items.json", carla, "userinfo_carla@quillo.test.dat");
  const std::string carla_file = data() + "/userinfo_carla@quillo.test.dat";
  std::filesystem::last_write_time(carla_file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  const auto carla_written = std::filesystem::last_write_time(carla_file);
  const PlayerData items = record("userinfo_carla@quillo.test.dat");

  run_script("email_returning.txt");

  const PlayerData a = record("userinfo_ana.souza@quillo.test.dat");
  EXPECT_EQ(a.PlayerCards_Array, items.PlayerCards_Array);
  EXPECT_EQ(a.my_photo, std::string("userImg_ana.jpg"));
  EXPECT_EQ(a.ultima_rotacao, 90);
  EXPECT_EQ(a.ww_feitas, 4);
  EXPECT_EQ(a.mv_tempoK, 41);
  const std::string after = read_file(carla_file);
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.end()), carla_bytes);
  EXPECT_EQ(std::filesystem::last_write_time(carla_file), carla_written);
}

TEST_F(EndToEnd, ANewStudentStartsFromTheBeginningNotFromTheOnePickedBefore) {
  copy_record("vocab_items.dat", "userinfo_20231234.dat");
  run_script("new_student_enrolment.txt");
  PlayerData fresh = from_app_state(DataModel{});
  fresh.email = std::string("Novo");
  fresh.localidade = 2;
  EXPECT_EQ(to_json(record("userinfo_Novo.dat")), to_json(fresh));
}

TEST_F(EndToEnd, ANewEmailStudentWithoutAReportStartsFromTheBeginning) {
  copy_record("vocab_items.dat", "userinfo_20231234.dat");
  run_script("new_student_email.txt");
  PlayerData fresh = from_app_state(DataModel{});
  fresh.matricula = std::string("NULL");
  fresh.email = std::string("joao.pereira@quillo.test");
  EXPECT_EQ(to_json(record("userinfo_joao.pereira@quillo.test.dat")), to_json(fresh));
}

TEST_F(EndToEnd, SendingProgressWithNobodySignedInSendsNothing) {
  run_script("nobody_upload.txt");
  const std::string served = read_file(dir.path() + "/server.log");
  EXPECT_EQ(served.find("save_data.php"), std::string::npos) << served;
}

TEST_F(EndToEnd, AFailedReportLoadIsShownUntilTheStudentClosesIt) {
  // In process, so the school can go away between the account check and the report load.
  auto http = make_curl_http_client();
  testing::EngineFixture f(scene_table(), {1080, 1920}, testing::source_assets(), http.get());
  register_all(f.registry);
  f.settings.set(setting::school_server_host, host);
  DataModel::reset();
  auto frames_until = [&](const std::function<bool()>& done) {
    for (int k = 0; k < 3000 && !done(); ++k) {
      f.frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  ASSERT_TRUE(f.engine->open_now("login_intro")) << f.engine->last_error();
  f.frames(1);
  f.run("tap Canvas/tela_inicial/btn_comecar\ntype Canvas/tela2/email carla");
  ASSERT_TRUE(frames_until([&] { return f.view("Canvas/tela2/grp_continuar").active_in_hierarchy(); }));
  // Gone at once, as a school server that falls over; its kept-alive connection goes with it.
  kill(server, SIGKILL);
  wait_exit(server, 5);
  server = -1;
  f.run("tap Canvas/tela2/grp_continuar/btn_continuar");
  ASSERT_TRUE(frames_until([&] { return f.view("Canvas/popUp_Box").active_in_hierarchy(); }));
  f.frames(120);
  EXPECT_EQ(f.scene().name(), "login_intro");
  EXPECT_FALSE(f.view("Canvas/loading").active_in_hierarchy());
  EXPECT_EQ(f.view("Canvas/popUp_Box/msg").text->text, "Erro de acesso ao sistema!");
  f.run("tap Canvas/popUp_Box/btn_ok");
  f.frames(2);
  EXPECT_EQ(f.scene().name(), "menu");
  DataModel::reset();
}

// A server that takes connections and never answers: the kernel accepts them into the backlog.
struct SilentServer {
  SilentServer() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port = ntohs(a.sin_port);
  }
  ~SilentServer() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  int port = 0;
};

TEST_F(EndToEnd, ASchoolThatNeverAnswersCanBeCancelledAfterTenSeconds) {
  SilentServer silent;
  ASSERT_GT(silent.port, 0);
  const std::string at = "http://127.0.0.1:" + std::to_string(silent.port);
  std::ofstream(dir.path() + "/silent.json") << R"({ "school_server_host": ")" << at << R"(", "directory_host": ")" << at
                                             << R"(" })";
  run_script("silent_server.txt", "1080x1920", "silent.json");
}

TEST_P(Layouts, AnOwnCardIsAddedThroughThePickerAndMicrophoneAndFoundAfterARestart) {
  auto j = nlohmann::json::parse(read_file(std::string(QUILLO_TEST_DATA) + "/records/null_ids_progress.json"));
  j["email"] = "carla@quillo.test";
  j["PlayerCards_Array"] = "";
  const auto bytes = write_record(player_data_from_json(j));
  std::ofstream(data() + "/userinfo_carla@quillo.test.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The packaged dictionary, as the build bakes it.
  run_script("vocabulary_add_item.txt", GetParam());
  // The record keeps the item in the .NET serializer's format, read back by the app after a restart.
  std::ifstream in(data() + "/userinfo_carla@quillo.test.dat", std::ios::binary);
  const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto result = read_record(saved);
  ASSERT_TRUE(result.ok()) << result.error();
  const auto& record = result.value();
  EXPECT_NE(shown(record.PlayerCards_Array).find("\"texto\": \"Robot\""), std::string::npos);
  run_script("vocabulary_find_again.txt", GetParam());
}

}  // namespace
}  // namespace quillo
