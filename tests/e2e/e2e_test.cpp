// End to end: the headless app, driven by scripts, against the reference school server on loopback.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/register_all.h"
#include "app/scene_table.h"
#include "checkpoints/checkpoint.h"
#include "platform/http/http_client.h"
#include "platform/picture/picture.h"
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
const std::string kScriptsDir = std::string(QUILLO_TEST_DATA) + "/../e2e/scripts";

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
 public:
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
  bool check_taps = false;  // every run's taps must change the screen (--check-taps)

  // Runs one script; the failure message of the driver comes back on error.
  bool run_script(const std::string& name, const std::string& screen = "1080x1920",
                  const std::string& settings_name = "settings.json", const std::vector<std::string>& extra = {}) {
    const std::string out = dir.path() + "/" + name + ".out", err = dir.path() + "/" + name + ".err";
    std::vector<std::string> args = {kBin + "/quillo", "--headless", "--quiet", "--screen", screen, "--data", data(),
                                     "--settings", dir.path() + "/" + settings_name, "--seed", "7", "--out",
                                     dir.path() + "/shots", "--script", kScriptsDir + "/" + name};
    args.insert(args.end(), extra.begin(), extra.end());
    if (check_taps) args.push_back("--check-taps");
    const pid_t app = spawn(args, out, err);
    EXPECT_GT(app, 0);
    if (app <= 0) return false;
    const int code = wait_exit(app, 300);  // generous: sanitizer builds at the big shapes are slow
    EXPECT_EQ(code, 0) << name << " at " << screen << ": " << read_file(err) << read_file(out);
    return code == 0;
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

  void write_record_file(const std::vector<uint8_t>& bytes, const std::string& as) {
    std::ofstream(data() + "/" + as, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void stop_server() {
    kill(server, SIGTERM);
    wait_exit(server, 5);
    server = -1;
  }

  testing::TempDir dir;
  pid_t server = -1;
  std::string port, host;
};

// Every script of the scripts folder, with what it needs around it, runs at every shape the
// layout check knows: portrait phones and tablets, landscape tablets, a 16:10 tablet with the
// phone layout, a small phone and a tall one.
const std::vector<std::string> kShapes = {"1080x1920", "1536x2048", "2048x1536", "2224x1668",
                                          "1024x768",  "1200x1920", "720x1280",  "1080x2400"};

// Runs the script at the shape, with the records, settings and servers it needs, then checks
// what the run left behind.
using Body = std::function<void(EndToEnd&, const std::string& script, const std::string& shape)>;

void plain(EndToEnd& t, const std::string& script, const std::string& shape) { t.run_script(script, shape); }

void with_student(EndToEnd& t, const std::string& script, const std::string& shape) {
  t.copy_record("vocab_items.dat", "userinfo_20231234.dat");
  t.run_script(script, shape);
}

// Carla, whom the school knows, with the fixture's progress and, when asked, its own items.
void carla_on_device(EndToEnd& t, bool own_items) {
  auto j = nlohmann::json::parse(read_file(std::string(QUILLO_TEST_DATA) + "/records/null_ids_progress.json"));
  j["email"] = "carla@quillo.test";
  if (!own_items) j["PlayerCards_Array"] = "";
  t.write_record_file(write_record(player_data_from_json(j)), "userinfo_carla@quillo.test.dat");
}

// An own card added through the picker and the microphone; the record keeps it in the .NET
// serializer's format.
bool own_card_added(EndToEnd& t, const std::string& shape) {
  carla_on_device(t, false);
  if (!t.run_script("vocabulary_add_item.txt", shape)) return false;
  const PlayerData r = t.record("userinfo_carla@quillo.test.dat");
  EXPECT_NE(shown(r.PlayerCards_Array).find("\"texto\": \"Robot\""), std::string::npos);
  return true;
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

// Camera frames that see the packaged printed picture straight on, on a grey table, shaped like
// the screen (a phone's camera turns with it), as scripts/run.sh makes them for its tour.
void frames_of_the_printed_picture(const std::string& dir, const std::string& shape) {
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(shape.c_str(), "%dx%d", &w, &h), 2);
  std::string why;
  const auto target = load_picture_file(kBin + "/assets/ar_target.png", &why);
  ASSERT_TRUE(target) << why;
  Picture frame;
  frame.width = w < h ? 720 : 1280;
  frame.height = w < h ? 1280 : 720;
  frame.rgba.assign(static_cast<size_t>(frame.width) * frame.height * 4, 0x9a);
  for (size_t k = 3; k < frame.rgba.size(); k += 4) frame.rgba[k] = 0xff;
  const double scale = std::min(0.75 * frame.width / target->width, 0.67 * frame.height / target->height);
  const int tw = static_cast<int>(target->width * scale), th = static_cast<int>(target->height * scale);
  const int x0 = (frame.width - tw) / 2, y0 = (frame.height - th) / 2;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      const int sx = std::min(target->width - 1, static_cast<int>((x + 0.5) / scale));
      const int sy = std::min(target->height - 1, static_cast<int>((y + 0.5) / scale));
      std::copy_n(&target->rgba[(static_cast<size_t>(sy) * target->width + sx) * 4], 4,
                  &frame.rgba[(static_cast<size_t>(y0 + y) * frame.width + x0 + x) * 4]);
    }
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(save_png(dir + "/frame0.png", frame));
}

struct Script {
  const char* file;
  Body body = plain;
};

// One row a script; a new script needs its row (ScriptsFolder.EveryScriptHasARow).
const Script kScripts[] = {
    {"startup.txt"},
    {"tour.txt"},
    {"readme_tour.txt",
     [](EndToEnd& t, const std::string& script, const std::string& shape) {
       const std::string frames = t.dir.path() + "/frames";
       frames_of_the_printed_picture(frames, shape);
       t.run_script(script, shape, "settings.json", {"--camera", frames});
     }},
    {"device_tour.txt", with_student},
    {"email_signin.txt"},
    {"enrolment_directory.txt"},
    {"enrolment_options.txt"},
    {"nobody_upload.txt",
     [](EndToEnd& t, const std::string& script, const std::string& shape) {
       t.run_script(script, shape);
       const std::string served = read_file(t.dir.path() + "/server.log");
       EXPECT_EQ(served.find("save_data.php"), std::string::npos) << served;
     }},
    // The device's counters go up to the school, and a later report load brings them back.
    {"upload.txt",
     [](EndToEnd& t, const std::string& script, const std::string& shape) {
       carla_on_device(t, true);
       t.run_script(script, shape);
     }},
    // Both students have own items and a photo on this device; only Ana has a report at the
    // school. Carla's record is left as it was, not even written again.
    {"email_returning.txt",
     [](EndToEnd& t, const std::string& script, const std::string& shape) {
       const nlohmann::json ana = {{"matricula", "NULL"}, {"email", "ana.souza@quillo.test"},
                                   {"my_photo", "userImg_ana.jpg"}, {"ultima_rotacao", 90}};
       t.write_json_record("vocab_items.json", ana, "userinfo_ana.souza@quillo.test.dat");
       const nlohmann::json carla = {{"matricula", "NULL"}, {"email", "carla@quillo.test"}, {"ww_feitas", 3},
                                     {"my_photo", "userImg_carla.jpg"}};
       const auto carla_bytes = t.write_json_record("vocab_items.json", carla, "userinfo_carla@quillo.test.dat");
       const std::string carla_file = t.data() + "/userinfo_carla@quillo.test.dat";
       std::filesystem::last_write_time(carla_file,
                                        std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
       const auto carla_written = std::filesystem::last_write_time(carla_file);
       const PlayerData items = t.record("userinfo_carla@quillo.test.dat");
       if (!t.run_script(script, shape)) return;
       const PlayerData a = t.record("userinfo_ana.souza@quillo.test.dat");
       EXPECT_EQ(a.PlayerCards_Array, items.PlayerCards_Array);
       EXPECT_EQ(a.my_photo, std::string("userImg_ana.jpg"));
       EXPECT_EQ(a.ultima_rotacao, 90);
       EXPECT_EQ(a.ww_feitas, 4);
       EXPECT_EQ(a.mv_tempoK, 41);
       const std::string after = read_file(carla_file);
       EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.end()), carla_bytes);
       EXPECT_EQ(std::filesystem::last_write_time(carla_file), carla_written);
     }},
    // A new student starts from the beginning, not from the one picked before.
    {"new_student_enrolment.txt",
     [](EndToEnd& t, const std::string& script, const std::string& shape) {
       with_student(t, script, shape);
       PlayerData fresh = from_app_state(DataModel{});
       fresh.email = std::string("Novo");
       fresh.localidade = 2;
       EXPECT_EQ(to_json(t.record("userinfo_Novo.dat")), to_json(fresh));
     }},
    {"new_student_email.txt",
     [](EndToEnd& t, const std::string& script, const std::string& shape) {
       with_student(t, script, shape);
       PlayerData fresh = from_app_state(DataModel{});
       fresh.matricula = std::string("NULL");
       fresh.email = std::string("joao.pereira@quillo.test");
       EXPECT_EQ(to_json(t.record("userinfo_joao.pereira@quillo.test.dat")), to_json(fresh));
     }},
    // No school server: a port nothing listens on, the stopped server's.
    {"server_down.txt",
     [](EndToEnd& t, const std::string& script, const std::string& shape) {
       t.stop_server();
       std::ofstream(t.dir.path() + "/down.json") << R"({ "school_server_host": ")" << t.host
                                                  << R"(", "directory_host": ")" << t.host << R"(" })";
       t.run_script(script, shape, "down.json");
     }},
    // A school and a directory that take the connection and never answer.
    {"silent_server.txt",
     [](EndToEnd& t, const std::string& script, const std::string& shape) {
       SilentServer silent;
       ASSERT_GT(silent.port, 0);
       const std::string at = "http://127.0.0.1:" + std::to_string(silent.port);
       std::ofstream(t.dir.path() + "/silent.json") << R"({ "school_server_host": ")" << at
                                                    << R"(", "directory_host": ")" << at << R"(" })";
       t.run_script(script, shape, "silent.json");
     }},
    // A branch directory of megabytes: the reference directory's rows, repeated into an answer
    // of about 3 MB; the log keeps only its start.
    {"big_directory.txt",
     [](EndToEnd& t, const std::string& script, const std::string& shape) {
       httplib::Client school("127.0.0.1", std::stoi(t.port));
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
       std::ofstream(t.dir.path() + "/big.json")
           << R"({ "school_server_host": ")" << t.host << R"(", "directory_host": "http://127.0.0.1:)"
           << running.port() << R"(" })";
       if (!t.run_script(script, shape, "big.json")) return;
       const std::string log = read_file(t.data() + "/quillo.log");
       EXPECT_LT(log.size(), 100'000u) << "an answer of " << answer.size() << " bytes";
       std::istringstream lines(log);
       for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 1000u) << line.substr(0, 100);
     }},
    {"vocabulary_add_item.txt",
     [](EndToEnd& t, const std::string&, const std::string& shape) { own_card_added(t, shape); }},
    // After a restart: the card added before is found again.
    {"vocabulary_find_again.txt",
     [](EndToEnd& t, const std::string& script, const std::string& shape) {
       if (own_card_added(t, shape)) t.run_script(script, shape);
     }},
    // The lesson with the built clips: the intro closes itself, four activities, four stamps,
    // and the record holds them with their times.
    {"lesson.txt",
     [](EndToEnd& t, const std::string& script, const std::string& shape) {
       t.copy_record("vocab_items.dat", "userinfo_20231234.dat");
       if (!t.run_script(script, shape)) return;
       const PlayerData r = t.record("userinfo_20231234.dat");
       EXPECT_TRUE(r.ww_selo1 && r.ww_selo2 && r.ww_selo3 && r.ww_selo4);
       EXPECT_EQ(r.ww_feitas, 4);
       EXPECT_EQ(r.ww_tempoD, 11) << "five quiz steps, 2.1 seconds apart in the script, timed from the label";
     }},
    // The lesson photo refused when it is no picture, then set and turned; stickers on the
    // photo; the decorated screen saved once the gallery allows it.
    {"lesson_photos.txt",
     [](EndToEnd& t, const std::string& script, const std::string& shape) {
       t.copy_record("vocab_items.dat", "userinfo_20231234.dat");
       const std::string pictures = t.dir.path() + "/pictures";
       if (!t.run_script(script, shape, "settings.json", {"--pictures", pictures})) return;
       EXPECT_TRUE(std::filesystem::exists(pictures + "/GalleryTest/My_img_1.png"));
       EXPECT_FALSE(std::filesystem::exists(pictures + "/GalleryTest/My_img_2.png")) << "the denied save wrote nothing";
       const PlayerData r = t.record("userinfo_20231234.dat");
       EXPECT_EQ(shown(r.my_photo).rfind("userImg_foto_", 0), 0u);
     }},
    // Speaking practice on a packaged card with the real recogniser: a word said right, a wrong
    // one, nothing; practice.jsonl tells which, and the record keeps its format and values.
    {"practice.txt",
     [](EndToEnd& t, const std::string& script, const std::string& shape) {
       t.copy_record("vocab_items.dat", "userinfo_20231234.dat");
       const std::string before = read_file(t.data() + "/userinfo_20231234.dat");
       if (!t.run_script(script, shape)) return;
       std::vector<nlohmann::json> lines;
       std::istringstream in(read_file(t.data() + "/practice.jsonl"));
       for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
       ASSERT_EQ(lines.size(), 3u);
       for (const auto& j : lines) {
         EXPECT_EQ(j["user"], "20231234");
         EXPECT_EQ(j["category"], 0);
         EXPECT_EQ(j["item"], 1);
         EXPECT_EQ(j["word"], "pencil");
       }
       EXPECT_EQ(lines[0]["accepted"], true);
       EXPECT_GE(lines[0]["stars"].get<int>(), 1);
       EXPECT_EQ(lines[0]["heard"], "pencil");
       EXPECT_EQ(lines[1]["accepted"], false);
       EXPECT_EQ(lines[1]["stars"], 0);
       EXPECT_NE(lines[1]["heard"], "pencil");
       EXPECT_EQ(lines[2]["accepted"], false);
       EXPECT_EQ(lines[2]["heard"], "");
       const std::string after = read_file(t.data() + "/userinfo_20231234.dat");
       auto was = read_record(std::vector<uint8_t>(before.begin(), before.end()));
       auto now = read_record(std::vector<uint8_t>(after.begin(), after.end()));
       ASSERT_TRUE(was.ok() && now.ok());
       EXPECT_EQ(now.value().PlayerCards_Array, was.value().PlayerCards_Array) << "practice keeps nothing in the record";
       const auto rewritten = write_record(now.value());
       EXPECT_EQ(std::string(rewritten.begin(), rewritten.end()), after) << "the record round-trips byte for byte";
     }},
};

// The AR screens have a suite of their own below: their camera frames are shaped by the screen.
const char* const kOwnSuite[] = {"ar_screens.txt"};

class Scripts : public EndToEnd, public ::testing::WithParamInterface<std::tuple<size_t, std::string>> {};

TEST_P(Scripts, PassAtEveryShape) {
  const Script& s = kScripts[std::get<0>(GetParam())];
  s.body(*this, s.file, std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Each, Scripts,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kScripts)), ::testing::ValuesIn(kShapes)),
                         [](const auto& i) {
                           std::string name = kScripts[std::get<0>(i.param)].file;
                           name = name.substr(0, name.rfind('.')) + "_" + std::get<1>(i.param);
                           return name;
                         });

// Every tap a script makes answers on screen in the frame it lands (a press spring, a change, a
// new screen): one shape is enough, the feedback does not depend on it.
class TapsShow : public EndToEnd, public ::testing::WithParamInterface<size_t> {};

TEST_P(TapsShow, EveryTapChangesTheScreen) {
  const Script& s = kScripts[GetParam()];
  check_taps = true;
  s.body(*this, s.file, "1080x1920");
}

INSTANTIATE_TEST_SUITE_P(Each, TapsShow, ::testing::Range<size_t>(0, std::size(kScripts)), [](const auto& i) {
  const std::string name = kScripts[i.param].file;
  return name.substr(0, name.rfind('.'));
});

TEST(ScriptsFolder, EveryScriptHasARow) {
  std::set<std::string> rows, files;
  for (const auto& s : kScripts) EXPECT_TRUE(rows.insert(s.file).second) << s.file << " has two rows";
  for (const char* f : kOwnSuite) rows.insert(f);
  for (const auto& e : std::filesystem::directory_iterator(kScriptsDir))
    if (e.path().extension() == ".txt") files.insert(e.path().filename().string());
  for (const auto& f : files) EXPECT_TRUE(rows.count(f)) << f << " has no row in kScripts: it would never run";
  for (const auto& r : rows) EXPECT_TRUE(files.count(r)) << r << " has a row but no file in " << kScriptsDir;
}

// The AR screens with a recorded camera: the printed picture seen from the student's side, in
// frames shaped like the screen (a phone's camera turns with it), from where the whole board is
// in view.
class ArShapes : public EndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(ArShapes, TheArScreensFindThePrintedPicture) {
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(GetParam(), "%dx%d", &w, &h), 2);
  const bool upright = w < h;
  const int fw = upright ? 720 : 1280, fh = upright ? 1280 : 720;
  const std::string frames = dir.path() + "/frames";
  std::filesystem::create_directories(frames);
  const Picture target = make_target_picture(kTargetWidth, kTargetHeight, kTargetSeed);
  const auto k = CameraIntrinsics::typical(fw, fh);
  for (int i = 0; i < 3; ++i)
    save_png(frames + "/frame" + std::to_string(i) + ".png",
             testing::render_view(target, 1.0, k,
                                  testing::pose_at(-40 + i, 0, 0, 0, upright ? 0.05 : 0.12, upright ? 2.6 : 3.0), fw,
                                  fh, 10 + i));
  check_taps = std::string(GetParam()) == "1080x1920";  // with the other scripts' tap check
  run_script("ar_screens.txt", GetParam(), "settings.json", {"--first-scene", "AR-menu", "--camera", frames});
}

INSTANTIATE_TEST_SUITE_P(Screens, ArShapes,
                         ::testing::Values("1080x1920", "1536x2048", "2048x1536", "2224x1668", "1024x768", "1200x1920",
                                           "720x1280", "1080x2400"),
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

}  // namespace
}  // namespace quillo
