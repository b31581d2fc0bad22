// The runtime's working folder, file details, deletion and error texts.
#include "crt_fixture.h"
#include "shared/crt/find.h"
#include "shared/crt/folders.h"
#include "shared/crt/stdio.h"

namespace engine {
namespace {

class CrtWorkingFolder : public EngineCrt {
 protected:
  CrtWorkingFolder() {
    services.initial_folder = "C:\\GAME";
    services.folders = {"C:\\GAME", "C:\\GAME\\zyra", "C:\\GAME\\zyra\\maps", "D:\\DATA"};
  }
  std::string cwd() {
    const Ptr buffer = scratch(260);
    EXPECT_EQ(crt::getcwd(m, kCrt, buffer, 260), buffer);
    return text_at(buffer);
  }
};

TEST_F(CrtWorkingFolder, ChangingFolderResolvesRelativeAbsoluteAndParentNames) {
  EXPECT_EQ(cwd(), "C:\\GAME");
  EXPECT_EQ(crt::getdrive(m), 3);
  const struct {
    const char* to;
    i32 result;
    const char* after;
  } steps[] = {
      {"zyra", 0, "C:\\GAME\\zyra"},        {"maps/", 0, "C:\\GAME\\zyra\\maps"},
      {"..\\..", 0, "C:\\GAME"},            {"../../../..", 0, "C:\\"},
      {"\\GAME\\.\\zyra", 0, "C:\\GAME\\zyra"}, {"missing", -1, "C:\\GAME\\zyra"},
      {"d:\\DATA", 0, "D:\\DATA"},          {"c:zyra", -1, "D:\\DATA"},
      {"C:\\GAME", 0, "C:\\GAME"},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(crt::chdir(m, kCrt, text(s.to)), s.result) << s.to;
    EXPECT_EQ(cwd(), s.after) << s.to;
  }
  crt::chdir(m, kCrt, text("missing"));
  EXPECT_EQ(crt::error_number(m, kCrt), crt::kNoSuchFile);
  EXPECT_EQ(text_at(crt::strerror(m, kCrt, crt::kNoSuchFile)), "No such file or directory");
}

TEST_F(CrtWorkingFolder, RelativeNamesStartInTheWorkingFolderOnceItMoved) {
  services.files["relative.txt"] = "as given";
  services.files["C:\\GAME\\zyra\\relative.txt"] = "in zyra";
  const Ptr mode = text("rb");
  Ptr stream = crt::fopen(m, kCrt, text("relative.txt"), mode);
  ASSERT_NE(stream, 0u) << "unmoved: the name goes to the host as it is";
  crt::fclose(m, kCrt, stream);
  ASSERT_EQ(crt::chdir(m, kCrt, text("zyra")), 0);
  stream = crt::fopen(m, kCrt, text("relative.txt"), mode);
  ASSERT_NE(stream, 0u);
  const Ptr buffer = scratch(16);
  EXPECT_EQ(crt::fread(m, kCrt, buffer, 1, 16, stream), 7u);
  crt::fclose(m, kCrt, stream);
  crt::findfirst(m, text("*.txt"), scratch(280));
  EXPECT_EQ(services.last_pattern, "C:\\GAME\\zyra\\*.txt");

  EXPECT_EQ(crt::remove(m, kCrt, text("relative.txt")), 0);
  EXPECT_EQ(services.files.count("C:\\GAME\\zyra\\relative.txt"), 0u);
  EXPECT_EQ(crt::remove(m, kCrt, text("relative.txt")), -1);
}

TEST_F(CrtWorkingFolder, TheWorkingFolderMustFitTheCallersBuffer) {
  const Ptr buffer = scratch(8);
  EXPECT_EQ(crt::getcwd(m, kCrt, buffer, 7), 0u) << "seven characters and the terminator";
  EXPECT_EQ(crt::error_number(m, kCrt), crt::kResultTooLarge);
  EXPECT_EQ(crt::getcwd(m, kCrt, buffer, 8), buffer);
}

TEST_F(CrtWorkingFolder, DrivesChangeToTheirRoot) {
  EXPECT_EQ(crt::chdrive(m, kCrt, 3), 0);
  EXPECT_EQ(cwd(), "C:\\GAME") << "the same drive keeps its folder";
  EXPECT_EQ(crt::chdrive(m, kCrt, 4), 0);
  EXPECT_EQ(cwd(), "D:\\");
  EXPECT_EQ(crt::getdrive(m), 4);
  EXPECT_EQ(crt::chdrive(m, kCrt, 27), -1);
  EXPECT_EQ(crt::chdrive(m, kCrt, 0), -1);
}

TEST_F(CrtWorkingFolder, StatDescribesWhatTheSearchFinds) {
  services.listing = {{.attributes = 1, .creation_time = -1, .access_time = 500, .write_time = 1000, .size = 42,
                       .name = "data.bin"}};
  const Ptr record = scratch(36);
  EXPECT_EQ(crt::stat(m, kCrt, text("C:\\GAME\\data.bin"), record), 0);
  EXPECT_EQ(m.i32(record + 20), 42);
  EXPECT_EQ(m.i32(record + 24), 500);
  EXPECT_EQ(m.i32(record + 28), 1000);
  EXPECT_EQ(m.i32(record + 32), 1000) << "no creation time: the write time";
  EXPECT_EQ(m.u16(record + 6), 0x8100) << "a read-only file";
  EXPECT_EQ(m.u32(record), 2u) << "drive C";
  EXPECT_EQ(crt::stat(m, kCrt, text("C:\\GAME\\*.bin"), record), -1) << "a pattern names no one file";
  services.listing.clear();
  EXPECT_EQ(crt::stat(m, kCrt, text("C:\\GAME\\data.bin"), record), -1);
  EXPECT_EQ(crt::error_number(m, kCrt), crt::kNoSuchFile);
}

}  // namespace
}  // namespace engine
