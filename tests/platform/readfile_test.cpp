// The reader every file of the program goes through, on real files in a test folder: regular files
// whole, within their bound or cut there and marked; FIFOs, devices and folders refused at once (each
// read runs in a child process, so a reader that waited on one fails the test instead of hanging it).
#include "platform/foundation/readfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/platform/support/special_files.h"
#include "tests/support/test_env.h"

namespace {

using vx::FileRead;

TEST(ReadRegularFile, ReadsRegularFilesWithinTheBoundAndRefusesEverythingElseAtOnce) {
  const std::string dir = vxtest::makeTempDir("readfile");
  vxtest::writeFile(dir + "/text", "line one\nline two\n");
  vxtest::writeFile(dir + "/empty", "");
  vxtest::writeFile(dir + "/bound", std::string(64, 'b'));
  vxtest::writeFile(dir + "/over", std::string(64, 'o') + "!");
  ASSERT_EQ(symlink((dir + "/text").c_str(), (dir + "/link").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/dangling").c_str()), 0);
  ASSERT_TRUE(vxtest::makeFifo(dir + "/fifo"));
  ASSERT_TRUE(vxtest::linkToDevZero(dir + "/zero"));
  struct Case {
    const char* name;
    std::string path;
    FileRead result;
    std::string bytes;
  };
  const Case cases[] = {
      {"a text file", dir + "/text", FileRead::Ok, "line one\nline two\n"},
      {"an empty file", dir + "/empty", FileRead::Ok, ""},
      {"a file of the bound", dir + "/bound", FileRead::Ok, std::string(64, 'b')},
      {"a file one byte over the bound", dir + "/over", FileRead::TooLarge, std::string(64, 'o')},
      {"a link to a file", dir + "/link", FileRead::Ok, "line one\nline two\n"},
      {"a missing file", dir + "/missing", FileRead::Missing, ""},
      {"a link to nothing", dir + "/dangling", FileRead::Missing, ""},
      {"a FIFO nobody writes to", dir + "/fifo", FileRead::NotRegular, ""},
      {"a link to /dev/zero", dir + "/zero", FileRead::NotRegular, ""},
      {"a folder", dir, FileRead::NotRegular, ""},
      {"a path through a file", dir + "/text/x", FileRead::Failed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vxtest::resultInChild([&] {
                std::string bytes = "left over";
                const FileRead got = vx::readRegularFile(c.path.c_str(), 64, &bytes);
                return got == c.result && bytes == c.bytes ? 0 : 1 + int(got);
              }),
              0);
  }
}

// Files whose size fstat does not tell (kernel files report 0) are read to their end, still within the
// bound.
TEST(ReadRegularFile, ReadsToTheEndWhateverTheFileSaysOfItsSize) {
  std::string status;
  ASSERT_EQ(vx::readRegularFile("/proc/self/status", 1 << 20, &status), FileRead::Ok);
  EXPECT_NE(status.find("\nPid:"), std::string::npos) << status;
  std::string cut;
  EXPECT_EQ(vx::readRegularFile("/proc/self/status", 10, &cut), FileRead::TooLarge);
  EXPECT_EQ(cut, status.substr(0, 10));
}

TEST(ReadRegularFile, StreamsReadTheCopyLineByLineAndSeekWithinIt) {
  const std::string dir = vxtest::makeTempDir("stream");
  vxtest::writeFile(dir + "/text", "first\nsecond\n");
  ASSERT_TRUE(vxtest::makeFifo(dir + "/fifo"));
  FILE* f = vx::openRegularFileStream((dir + "/text").c_str(), 64);
  ASSERT_NE(f, nullptr);
  char line[16];
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "first\n");
  const long second = ftell(f);
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "second\n");
  EXPECT_EQ(fgets(line, sizeof line, f), nullptr);
  ASSERT_EQ(fseek(f, second, SEEK_SET), 0);
  EXPECT_EQ(fgetc(f), 's');
  fclose(f);
  vxtest::writeFile(dir + "/empty", "");
  FILE* empty = vx::openRegularFileStream((dir + "/empty").c_str(), 64);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(fgetc(empty), EOF);
  fclose(empty);
  EXPECT_EQ(
      vxtest::resultInChild([&] { return vx::openRegularFileStream((dir + "/fifo").c_str(), 64) ? 1 : 0; }),
      0);
  EXPECT_EQ(vx::openRegularFileStream((dir + "/missing").c_str(), 64), nullptr);
  vxtest::writeFile(dir + "/over", std::string(65, 'x'));
  EXPECT_EQ(vx::openRegularFileStream((dir + "/over").c_str(), 64), nullptr);
}

}  // namespace
