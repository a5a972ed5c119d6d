/*
 * Tests the orva::files helpers writeFile, SafeWriter, copyOver, readFile and createFolders
 * against a scratch folder per test. Each test gets a folder named from the pid and test name,
 * wiped before and after, and most end by listing the folder to show no temporary stayed behind.
 * Tests that change the umask, the file-size limit or a signal disposition restore them right
 * after the call under test, so later tests run with the process as it was.
 */
#include "platform/base/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace orva::files {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and test name keep concurrent test processes and tests apart; removing first clears
    // what an earlier crashed run left.
    dir_ = fs::temp_directory_path() /
           ("files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps zero bytes and "\r\n" as written.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void put(const fs::path& p, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next line reads it.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Everything in the folder: no temporary may stay behind.
  std::set<std::string> names() const {
    std::set<std::string> n;
    for (const auto& e : fs::directory_iterator(dir_)) n.insert(e.path().filename().string());
    return n;
  }
  static mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // Masking drops the file-type bits, so results compare directly with values such as 0660u.
    return st.st_mode & 07777;
  }
  static std::string readFd(int fd) {
    std::string s(64, '\0');
    // pread reads at offset 0 whatever the descriptor's position; 64 bytes cover every content
    // used here, and an error gives "".
    ssize_t n = ::pread(fd, s.data(), s.size(), 0);
    s.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return s;
  }

  fs::path dir_;
};

TEST_F(FilesTest, WriteReplacesTheFileWholeWithTheModeAsAskedWhateverTheUmask) {
  put(dir_ / "r.txt", "viejo");
  int reader = ::open((dir_ / "r.txt").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  // Under umask 077 a mode given to open() would end up 0600; expecting 0660 shows writeFile sets
  // its default mode exactly.
  const mode_t umaskBefore = ::umask(077);
  // The explicit length 16 keeps the zero byte and what follows it, which the literal alone would
  // cut off.
  Status s = writeFile(dir_ / "r.txt", std::string("nuevo\0con cero\r\n", 16));
  ::umask(umaskBefore);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(read(dir_ / "r.txt"), std::string("nuevo\0con cero\r\n", 16));
  EXPECT_EQ(modeOf(dir_ / "r.txt"), 0660u);
  // A new inode: whoever had the old file open still reads the old contents.
  EXPECT_EQ(readFd(reader), "viejo");
  ::close(reader);
  // Only the target is left: the temporary was renamed or removed.
  EXPECT_EQ(names(), std::set<std::string>{"r.txt"});

  // Empty contents still give a file, with the mode asked for.
  ASSERT_TRUE(writeFile(dir_ / "publico.txt", "", 0644).ok());
  EXPECT_EQ(modeOf(dir_ / "publico.txt"), 0644u);
  EXPECT_EQ(read(dir_ / "publico.txt"), "");
}

TEST_F(FilesTest, ALinkAtTheTargetIsReplacedNotFollowed) {
  put(dir_ / "ajeno.txt", "no tocar");
  fs::create_symlink(dir_ / "ajeno.txt", dir_ / "r.txt");
  // The link's name must end up a regular file while the file it pointed to keeps its contents.
  ASSERT_TRUE(writeFile(dir_ / "r.txt", "respuesta").ok());
  EXPECT_FALSE(fs::is_symlink(dir_ / "r.txt"));
  EXPECT_EQ(read(dir_ / "r.txt"), "respuesta");
  EXPECT_EQ(read(dir_ / "ajeno.txt"), "no tocar");
}

TEST_F(FilesTest, FailuresSayWhyAndLeaveTheOldFileAndNoTemporary) {
  fs::create_directories(dir_ / "carpeta");
  put(dir_ / "carpeta" / "x", "dentro");
  // The empty last component gives dir_ a trailing separator, so it names the folder itself and
  // fails with EISDIR.
  struct Caso {
    fs::path target;
    int errnum;
  } casos[] = {
      {dir_ / "no-existe" / "r.txt", ENOENT},
      {dir_ / "carpeta", EISDIR},  // a folder where the file should go stays a folder
      {dir_ / "", EISDIR},
  };
  for (const auto& c : casos) {
    Status s = writeFile(c.target, "x");
    EXPECT_FALSE(s.ok()) << c.target;
    EXPECT_EQ(s.errnum(), c.errnum) << c.target << ": " << s.message();
    // Each message must name the target and carry strerror's text for the errno.
    EXPECT_NE(s.message().find(c.target.string()), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(std::strerror(c.errnum)), std::string::npos) << s.message();
  }
  EXPECT_EQ(read(dir_ / "carpeta" / "x"), "dentro");
  EXPECT_EQ(names(), std::set<std::string>{"carpeta"});
}

TEST_F(FilesTest, AWriteThatRunsOutOfRoomKeepsTheOldFile) {
  put(dir_ / "r.txt", "viejo");
  // The file-size limit stands in for a full disk: write() fails half-way with EFBIG.
  struct sigaction ignorar {
  }, antes{};
  ignorar.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignorar, &antes);
  rlimit limite{}, previo{};
  ::getrlimit(RLIMIT_FSIZE, &previo);
  limite = previo;
  // Only the soft limit drops, to 10 bytes, so the 100-byte write fails part-way and previo
  // restores it.
  limite.rlim_cur = 10;
  ::setrlimit(RLIMIT_FSIZE, &limite);
  Status s = writeFile(dir_ / "r.txt", std::string(100, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &previo);
  ::sigaction(SIGXFSZ, &antes, nullptr);

  EXPECT_EQ(s.errnum(), EFBIG) << s.message();
  // rfind(prefix, 0) == 0 checks that the message starts with the prefix.
  EXPECT_EQ(s.message().rfind("cannot write " + (dir_ / "r.txt").string() + ": ", 0), 0u)
      << s.message();
  EXPECT_EQ(read(dir_ / "r.txt"), "viejo");
  EXPECT_EQ(names(), std::set<std::string>{"r.txt"});
}

TEST_F(FilesTest, TheTemporaryIsHiddenUnguessableAndGoesWithAnUncommittedWriter) {
  put(dir_ / "r.txt", "viejo");
  std::set<std::string> temporales;
  // Each writer is dropped without commit: while open it leaves exactly one temporary, and its
  // destruction must remove it.
  for (int i = 0; i < 2; ++i) {
    SafeWriter w;
    ASSERT_TRUE(w.open(dir_ / "r.txt").ok());
    ASSERT_TRUE(w.write("a medias").ok());
    auto ahora = names();
    ASSERT_EQ(ahora.size(), 2u);
    ahora.erase("r.txt");
    const std::string t = *ahora.begin();
    EXPECT_EQ(t.rfind(".~r_txt-", 0), 0u) << t;
    // Never a name that a program taking every ".txt" or ".xml" file of a folder would take.
    EXPECT_EQ(t.find(".txt"), std::string::npos) << t;
    EXPECT_TRUE(t.ends_with(".tmp")) << t;
    // The pid would make the name guessable, so it must not appear.
    EXPECT_EQ(t.find(std::to_string(::getpid())), std::string::npos) << t;
    temporales.insert(t);
  }
  // Two writers on the same target got two different temporary names.
  EXPECT_EQ(temporales.size(), 2u);
  EXPECT_EQ(names(), std::set<std::string>{"r.txt"});
  EXPECT_EQ(read(dir_ / "r.txt"), "viejo");

  SafeWriter w;
  ASSERT_TRUE(w.open(dir_ / "r.txt").ok());
  ASSERT_TRUE(w.write("uno ").ok());
  ASSERT_TRUE(w.write("dos").ok());
  ASSERT_TRUE(w.commit().ok());
  EXPECT_FALSE(w.isOpen());
  EXPECT_EQ(read(dir_ / "r.txt"), "uno dos");
  // After commit the writer is closed, so a further write fails.
  EXPECT_FALSE(w.write("tarde").ok());
}

TEST_F(FilesTest, CopyOverGivesARunningProgramItsOwnNewFile) {
  put(dir_ / "nuevo", "#!/bin/sh\necho nuevo\n");
  fs::permissions(dir_ / "nuevo", fs::perms(0750));
  put(dir_ / "programa", "#!/bin/sh\necho viejo\n");
  int enUso = ::open((dir_ / "programa").c_str(), O_RDONLY);
  ASSERT_GE(enUso, 0);

  // With no mode given, the target takes the source's 0750, and the descriptor opened before still
  // reads the old contents.
  Status s = copyOver(dir_ / "nuevo", dir_ / "programa");
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(read(dir_ / "programa"), "#!/bin/sh\necho nuevo\n");
  EXPECT_EQ(modeOf(dir_ / "programa"), 0750u);
  EXPECT_EQ(readFd(enUso), "#!/bin/sh\necho viejo\n");
  ::close(enUso);

  // A mode given explicitly wins over the source's.
  ASSERT_TRUE(copyOver(dir_ / "nuevo", dir_ / "datos", 0640).ok());
  EXPECT_EQ(modeOf(dir_ / "datos"), 0640u);

  // A missing source names itself in the message and leaves the target untouched.
  s = copyOver(dir_ / "falta", dir_ / "programa");
  EXPECT_EQ(s.errnum(), ENOENT);
  EXPECT_NE(s.message().find((dir_ / "falta").string()), std::string::npos) << s.message();
  EXPECT_EQ(read(dir_ / "programa"), "#!/bin/sh\necho nuevo\n");
  // A folder as source is refused with EINVAL.
  EXPECT_EQ(copyOver(dir_, dir_ / "programa").errnum(), EINVAL);
  EXPECT_EQ(names(), (std::set<std::string>{"datos", "nuevo", "programa"}));
}

TEST_F(FilesTest, ReadGivesTheWholeFileByteForByte) {
  std::string grande(200000, 'a');
  // Zero and newline bytes at both ends catch reads that stop at them or drop them.
  grande[0] = '\0';
  grande[199999] = '\n';
  put(dir_ / "grande", grande);
  ReadResult r = readFile(dir_ / "grande");
  ASSERT_TRUE(r.status.ok()) << r.status.message();
  EXPECT_EQ(r.bytes, grande);
  // Room asked for beyond the content: the same bytes, and appending that much moves nothing.
  r = readFile(dir_ / "grande", {.spare = 64});
  EXPECT_EQ(r.bytes, grande);
  const char* antes = r.bytes.data();
  r.bytes.append(64, 'x');
  EXPECT_EQ(r.bytes.data(), antes);
  put(dir_ / "vacio", "");
  r = readFile(dir_ / "vacio");
  EXPECT_TRUE(r.status.ok());
  EXPECT_EQ(r.bytes, "");
}

TEST_F(FilesTest, ReadFailuresTellAbsentFromUnreadable) {
  put(dir_ / "archivo", "contenido");
  fs::create_symlink(dir_ / "archivo", dir_ / "enlace");
  ASSERT_EQ(::mkfifo((dir_ / "tubo").c_str(), 0600), 0);
  fs::create_directories(dir_ / "carpeta");
  // absent() is true only for a name that does not exist or whose path runs through a file; a
  // folder or fifo is EINVAL, and noFollow on a link gives ELOOP.
  struct Caso {
    fs::path ruta;
    bool noFollow;
    int errnum;
    bool absent;
  } casos[] = {
      {dir_ / "falta", false, ENOENT, true},          {dir_ / "falta" / "x", false, ENOENT, true},
      {dir_ / "archivo" / "x", false, ENOTDIR, true}, {dir_ / "carpeta", false, EINVAL, false},
      {dir_ / "tubo", false, EINVAL, false},  // and it does not wait for a writer
      {dir_ / "enlace", true, ELOOP, false},
  };
  for (const auto& c : casos) {
    // The aggregate sets only noFollow; other options keep their defaults.
    ReadResult r = readFile(c.ruta, ReadOptions{c.noFollow});
    EXPECT_EQ(r.status.errnum(), c.errnum) << c.ruta << ": " << r.status.message();
    EXPECT_EQ(r.absent(), c.absent) << c.ruta;
    EXPECT_EQ(r.status.message().rfind("cannot read " + c.ruta.string() + ": ", 0), 0u)
        << r.status.message();
    // On any failure no partial bytes are returned.
    EXPECT_EQ(r.bytes, "");
  }
  // By default the link is followed to its file.
  ReadResult seguido = readFile(dir_ / "enlace");
  EXPECT_TRUE(seguido.status.ok());
  EXPECT_EQ(seguido.bytes, "contenido");
}

TEST_F(FilesTest, CreateFoldersMakesTheMissingLevelsWithTheModeAndLeavesTheOthers) {
  fs::create_directories(dir_ / "hay");
  fs::permissions(dir_ / "hay", fs::perms::owner_all);
  const mode_t umaskBefore = ::umask(077);
  // The parent is left at 0700 while the new levels get 0750 exactly, despite umask 077.
  Status s = createFolders(dir_ / "hay" / "a" / "b", 0750);
  ::umask(umaskBefore);
  ASSERT_TRUE(s.ok()) << s.message();
  const auto modo = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
  EXPECT_EQ(fs::status(dir_ / "hay" / "a").permissions(), modo);
  EXPECT_EQ(fs::status(dir_ / "hay" / "a" / "b").permissions(), modo);
  EXPECT_EQ(fs::status(dir_ / "hay").permissions(), fs::perms::owner_all) << "was there: kept";
  // An existing folder succeeds and keeps its mode, even when another mode is asked for.
  EXPECT_TRUE(createFolders(dir_ / "hay" / "a" / "b", 0700).ok()) << "already there";
  EXPECT_EQ(fs::status(dir_ / "hay" / "a" / "b").permissions(), modo);

  put(dir_ / "archivo", "x");
  struct Caso {
    fs::path carpeta;
    int errnum;
  } casos[] = {{dir_ / "archivo", EEXIST}, {dir_ / "archivo" / "a" / "b", ENOTDIR}};
  for (const auto& c : casos) {
    Status f = createFolders(c.carpeta, 0750);
    EXPECT_EQ(f.errnum(), c.errnum) << c.carpeta;
    EXPECT_NE(f.message().find("cannot create the folder " + dir_.string()), std::string::npos)
        << f.message();
  }
  EXPECT_EQ(readFile(dir_ / "archivo").bytes, "x");
}

}  // namespace
}  // namespace orva::files
