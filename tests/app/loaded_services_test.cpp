// The heavy services come from modules loaded on first use: each module the build makes answers
// its table, and one that cannot be had is said once and leaves its service doing nothing.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/loaded_services.h"
#include "modules/modules.h"
#include "platform/log/log.h"
#include "support/sanitized.h"

namespace quillo {
namespace {

TEST(LoadedServices, EachModuleOfTheBuildAnswersItsTable) {
  MemoryLog log;
  const auto* video = static_cast<const VideoModule*>(load_module_entry("video", log, QUILLO_BINARY_DIR));
  const auto* http = static_cast<const HttpModule*>(load_module_entry("http", log, QUILLO_BINARY_DIR));
  const auto* speech = static_cast<const SpeechModule*>(load_module_entry("speech", log, QUILLO_BINARY_DIR));
  const auto* sound = static_cast<const SoundModule*>(load_module_entry("sound", log, QUILLO_BINARY_DIR));
  const auto* physics = static_cast<const PhysicsModule*>(load_module_entry("physics", log, QUILLO_BINARY_DIR));
  ASSERT_TRUE(video && http && speech && sound && physics) << (log.lines().empty() ? "" : log.lines().front());
  EXPECT_TRUE(log.lines().empty());
  // The module's own code runs on the app's objects: a clip that is not there fails as it says.
  FfmpegVideoOptions o;
  o.audio_device = false;
  auto player = video->video(o)->make_player();
  player->prepare("no-such-clip");
  for (int k = 0; k < 200 && !player->failed(); ++k) player->update(0.01);
  EXPECT_TRUE(player->failed());
  EXPECT_FALSE(player->error().empty());
  EXPECT_TRUE(video->file_camera("/no/such/place", true)->devices().empty());
  EXPECT_EQ(http->client({})->pending(), 0u);
  EXPECT_FALSE(sound->microphone()->recording());
  // A dropped ball falls under the module's gravity, and a ray down finds it.
  auto world = physics->physics();
  world->set_gravity({0, -10, 0});
  BodySpec ball;
  ball.shape = ShapeKind::sphere;
  ball.mass = 1;
  int user = 0;
  Transform at;
  at.position = {0, 5, 0};
  auto body = world->make_body(ball, {1, 1, 1}, at, &user);
  body->set_gravity(true, {0, -10, 0});
  world->add(*body);
  for (int k = 0; k < 25; ++k) world->step(0.02f);
  EXPECT_LT(body->position().y, 4.f);
  const auto hit = world->ray({0, 10, 0}, {0, -10, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->user, &user);
  world->remove(*body);
}

TEST(LoadedServices, AMissingModuleIsSaidOnceAndItsServiceDoesNothing) {
  MemoryLog log;
  EXPECT_EQ(load_module_entry("nothing_here", log), nullptr);
  EXPECT_EQ(load_module_entry("nothing_here", log), nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("modules: cannot load libquillo_nothing_here.so"), std::string::npos) << log.lines()[0];
}

// The program starts without them: none of the heavy libraries is among what it loads at start
// (a screen calling a service's maker directly would bring them back).
TEST(LoadedServices, TheProgramLoadsNoHeavyLibraryAtStart) {
  // The sanitizer build keeps small inline members out of line, and the linker may take a
  // module's object from the platform library for one of them: its start is not the device's.
  if (kSanitized) GTEST_SKIP() << "measured in the plain builds";
  // A cross build starts it through its emulator: the program's own loader lists what it loads.
  const std::string cmd = "LD_TRACE_LOADED_OBJECTS=1 " QUILLO_PROGRAM_RUNNER " " + std::string(QUILLO_BINARY_DIR) + "/quillo";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string listed;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) listed.append(buf, n);
  ASSERT_EQ(pclose(p), 0);
  ASSERT_NE(listed.find("libSDL2"), std::string::npos) << listed;
  for (const char* heavy : {"libavformat", "libavcodec", "libcurl", "libpocketsphinx", "libv4l2", "libSDL2_mixer",
                            "libBullet", "libLinearMath", "libSDL2_image", "libtiff"})
    EXPECT_EQ(listed.find(heavy), std::string::npos) << heavy;
}

// Before any request or attempt the stand-ins answer as idle services, loading nothing.
TEST(LoadedServices, IdleCallsLoadNothing) {
  MemoryLog log;
  auto http = make_loaded_http_client({}, log);
  http->poll();
  EXPECT_EQ(http->pending(), 0u);
  auto speech = make_loaded_speech("/no/model", log);
  speech->cancel();
  speech->feed(nullptr, 0);
  EXPECT_FALSE(speech->result());
  EXPECT_FALSE(speech->deciding());
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace quillo
