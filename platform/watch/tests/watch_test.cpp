#include "platform/watch/watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

namespace orva::watch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Carpetas : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (fs::temp_directory_path() / "watch-test-XXXXXX").string();
    dir_ = ::mkdtemp(plantilla.data());
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    ASSERT_TRUE(w_.ok()) << w_.error();
  }
  void TearDown() override { fs::remove_all(dir_); }
  void escribir(const fs::path& p) { std::ofstream(p) << "^B02~0001^"; }
  // What arrives within a generous bound (an event is there long before).
  std::vector<fs::path> llegadas() { return w_.wait(5s); }

  fs::path dir_;
  FolderWatch w_;
};

TEST_F(Carpetas, AFileWrittenOrMovedInIsReportedOncePerFolderAndOnlyForWatchedFolders) {
  EXPECT_TRUE(w_.watchOnly({dir_ / "a"}).empty());
  escribir(dir_ / "b" / "otro.txt");  // not watched
  escribir(dir_ / "a" / "1.txt");
  escribir(dir_ / "a" / "2.txt");
  EXPECT_EQ(llegadas(), std::vector<fs::path>{dir_ / "a"});
  EXPECT_TRUE(w_.take().empty());

  fs::rename(dir_ / "b" / "otro.txt", dir_ / "a" / "otro.txt");
  EXPECT_EQ(llegadas(), std::vector<fs::path>{dir_ / "a"});
}

TEST_F(Carpetas, MissingFoldersAreRefusedWithWhyAndWatchedOnceTheyExist) {
  auto fallas = w_.watchOnly({dir_ / "a", dir_ / "nueva"});
  ASSERT_EQ(fallas.size(), 1u);
  EXPECT_EQ(fallas[0].first, dir_ / "nueva");
  EXPECT_EQ(fallas[0].second, std::strerror(ENOENT));
  EXPECT_EQ(w_.watched(), 1u);

  fs::create_directories(dir_ / "nueva");
  EXPECT_TRUE(w_.watchOnly({dir_ / "a", dir_ / "nueva"}).empty());
  escribir(dir_ / "nueva" / "p.xml");
  EXPECT_EQ(llegadas(), std::vector<fs::path>{dir_ / "nueva"});

  // A file where a folder was named is no folder to watch.
  escribir(dir_ / "archivo");
  EXPECT_EQ(w_.watchOnly({dir_ / "archivo"}).size(), 1u);
  EXPECT_EQ(w_.watched(), 0u);
}

TEST_F(Carpetas, AFolderDroppedFromTheListIsNoLongerReported) {
  w_.watchOnly({dir_ / "a", dir_ / "b"});
  w_.watchOnly({dir_ / "b"});
  escribir(dir_ / "a" / "1.txt");
  escribir(dir_ / "b" / "1.txt");
  EXPECT_EQ(llegadas(), std::vector<fs::path>{dir_ / "b"});
}

TEST_F(Carpetas, AFolderRemovedAndMadeAgainIsWatchedAgain) {
  w_.watchOnly({dir_ / "a"});
  fs::remove_all(dir_ / "a");
  EXPECT_TRUE(w_.wait(200ms).empty());  // its watch is gone with it
  EXPECT_EQ(w_.watched(), 0u);
  fs::create_directories(dir_ / "a");
  EXPECT_TRUE(w_.watchOnly({dir_ / "a"}).empty());
  escribir(dir_ / "a" / "1.txt");
  EXPECT_EQ(llegadas(), std::vector<fs::path>{dir_ / "a"});
}

TEST_F(Carpetas, WaitEndsAtTheTimeOutOrWhenTheOtherDescriptorIsReadable) {
  w_.watchOnly({dir_ / "a"});
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(w_.wait(100ms).empty());
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 100ms);

  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  std::thread t([&] {
    std::this_thread::sleep_for(50ms);
    (void)!::write(tubo[1], "x", 1);
  });
  t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(w_.wait(30s, tubo[0]).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s);
  t.join();
  ::close(tubo[0]);
  ::close(tubo[1]);
}

}  // namespace
}  // namespace orva::watch
