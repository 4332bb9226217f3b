// kessa.exe on a Windows console's terms: "-" as standard input and standard output
// carries binary data unchanged (no CR LF translation, no end at a 1Ah byte).
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

#include "tests/e2e/driver.h"

namespace {

using e2e::Bytes;

std::string ErrorText(const e2e::Workspace& dir) {
  const Bytes bytes = dir.ReadBytes("err.txt");
  return std::string(bytes.begin(), bytes.end());
}

struct ConsoleRun {
  DWORD exit_code = 1;
  Bytes out;
};

// Runs kessa.exe in dir with stdin_file (or nothing) as standard input; standard output
// through a pipe, standard error into dir/err.txt.
ConsoleRun RunKessa(const e2e::Workspace& dir, const std::wstring& arguments, const std::wstring& stdin_file = L"") {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw e2e::DriverError("cannot make a pipe");
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  const std::wstring input = stdin_file.empty() ? L"NUL" : (dir / "").wstring() + stdin_file;
  HANDLE in = CreateFileW(input.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE err = CreateFileW((dir / "err.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = write_end;
  startup.hStdError = err;
  const std::filesystem::path program = e2e::ProgramPath(KESSA_TOOL_KESSA);
  std::wstring command_line = L"\"" + program.wstring() + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  const bool started =
      e2e::StartProcess(program.wstring(), command_line, TRUE, CREATE_NO_WINDOW, dir.path().c_str(), startup, process);
  CloseHandle(write_end);
  CloseHandle(in);
  CloseHandle(err);
  if (!started) {
    CloseHandle(read_end);
    throw e2e::DriverError("cannot start kessa.exe");
  }
  ConsoleRun run;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(read_end, chunk, sizeof(chunk), &got, nullptr) && got > 0) run.out.insert(run.out.end(), chunk, chunk + got);
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, static_cast<DWORD>(e2e::kStepTimeout.count()));
  GetExitCodeProcess(process.hProcess, &run.exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

TEST(KessaConsole, DashInAndOutIsByteExact) {
  e2e::Workspace dir;
  ASSERT_EQ(RunKessa(dir, L"demo . --sectors 60513 -q").exit_code, 0u) << ErrorText(dir);
  // Every byte value, LF, CR and 1Ah among them, over two sectors.
  Bytes blob(4096);
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i % 256);
  dir.WriteBytes("blob.bin", blob);

  const ConsoleRun placed = RunKessa(dir, L"-q disc place kessa.img 40000 - --yes", L"blob.bin");
  ASSERT_EQ(placed.exit_code, 0u) << ErrorText(dir);
  EXPECT_TRUE(placed.out.empty());

  const ConsoleRun read = RunKessa(dir, L"disc read kessa.img 40000 2 -o -");
  ASSERT_EQ(read.exit_code, 0u) << ErrorText(dir);
  EXPECT_EQ(read.out, blob);

  // The same sectors as the image holds them (user data at byte 24 of each raw sector).
  std::ifstream image(dir / "kessa.img", std::ios::binary);
  Bytes stored(blob.size());
  for (std::size_t s = 0; s < 2; ++s) {
    image.seekg(static_cast<std::streamoff>((40000 + s) * 2352 + 24));
    image.read(reinterpret_cast<char*>(stored.data() + s * 2048), 2048);
  }
  EXPECT_EQ(stored, blob);
}

// A second name planted as a side file (CreateHardLinkW) is refused by kessa.exe, and
// neither the file it names nor the image changes.
TEST(KessaConsole, SideFilesPlantedAsHardLinksAreRefused) {
  e2e::Workspace dir;
  ASSERT_EQ(RunKessa(dir, L"demo . --sectors 60513 -q").exit_code, 0u) << ErrorText(dir);
  const Bytes precious(5000, 0x5A);
  dir.WriteBytes("placed.bin", Bytes(3000, 0x33));
  struct Case {
    const char* planted;
    const wchar_t* arguments;
    const char* reason;
  };
  const Case cases[] = {
      {"kessa.img.kessa-undo", L"disc place kessa.img 40000 placed.bin --yes", "has other names (hard links)"},
      {"out.ppf.kessa-new", L"patch make kessa.img other.img -o out.ppf", "already exists"},
  };
  // A second image that differs in one placed sector, for the patch.
  ASSERT_TRUE(CopyFileW((dir / "kessa.img").c_str(), (dir / "other.img").c_str(), TRUE));
  ASSERT_EQ(RunKessa(dir, L"-q disc place other.img 40000 placed.bin --yes --no-undo").exit_code, 0u) << ErrorText(dir);
  const Bytes image = dir.ReadBytes("kessa.img");
  for (const Case& c : cases) {
    dir.WriteBytes("victim.bin", precious);
    ASSERT_TRUE(CreateHardLinkW((dir / c.planted).c_str(), (dir / "victim.bin").c_str(), nullptr)) << c.planted;
    const ConsoleRun run = RunKessa(dir, c.arguments);
    EXPECT_EQ(run.exit_code, 1u) << c.planted << ": " << ErrorText(dir);
    EXPECT_NE(ErrorText(dir).find(std::string(c.planted) + " " + c.reason), std::string::npos) << ErrorText(dir);
    EXPECT_EQ(dir.ReadBytes("victim.bin"), precious) << c.planted;
    EXPECT_TRUE(dir.ReadBytes("kessa.img") == image) << c.planted << ": the image changed";
    EXPECT_FALSE(std::filesystem::exists(dir / "out.ppf")) << c.planted;
    ASSERT_TRUE(DeleteFileW((dir / c.planted).c_str())) << c.planted;
  }
}

#ifdef KESSA_NATIVE_KESSA
// The manifest of a mod folder over ../kessa.img: units, a file of the tree replaced and
// relocated past the end, a file placed at a sector, a sprite built from the demo's
// pictures and palettes into free sectors, and a unit image from a folder.
std::string ModManifest(const std::string& sha1) {
  return "[base]\nimage = \"../kessa.img\"\nsha1 = \"" + sha1 +
         "\"\n[output]\nimage = \"out/mod.img\"\npatch = \"out/mod.ppf\"\ndescription = \"same everywhere\"\n"
         "[[step]]\nunits = \"units.csv\"\n"
         "[[step]]\niso_put = \"/README.TXT\"\nfile = \"readme.txt\"\nat = \"end\"\n"
         "[[step]]\nplace = 40000\nfile = \"placed.bin\"\n"
         "[[step]]\nsprite = 4\nat = \"free\"\n"
         "sheet = { attack = \"../bitmaps/attack.bmp\", wait = \"../bitmaps/wait.bmp\", face = \"../bitmaps/face.bmp\", "
         "palettes = { 3 = \"../palettes/grey.pal\" } }\n"
         "[[step]]\nunit_images = \"/UNIT.BIN\"\nfolder = \"units\"\n";
}

void WriteModFolder(const e2e::Workspace& dir, const std::string& folder, const std::string& sha1) {
  std::filesystem::create_directories(dir / folder);
  const std::string manifest = ModManifest(sha1);
  const std::string units = "event,slot,level,brave\r\n3,2,77,60\r\n";
  dir.WriteBytes(folder + "/kessa-mod.toml", Bytes(manifest.begin(), manifest.end()));
  dir.WriteBytes(folder + "/units.csv", Bytes(units.begin(), units.end()));
  Bytes readme(5000), placed(3000);
  for (std::size_t i = 0; i < readme.size(); ++i) readme[i] = static_cast<std::uint8_t>(i * 7 + 1);
  for (std::size_t i = 0; i < placed.size(); ++i) placed[i] = static_cast<std::uint8_t>(i * 13 + 5);
  dir.WriteBytes(folder + "/readme.txt", readme);
  dir.WriteBytes(folder + "/placed.bin", placed);
  std::filesystem::create_directories(dir / folder / "units");
  dir.WriteBytes(folder + "/units/03.bmp", dir.ReadBytes("bitmaps/unit24x40.bmp"));
}

// The same manifest and inputs build the same image and patch with kessa.exe under Wine
// and with the native kessa, in other folders and at other times.
TEST(KessaConsole, BuildsAModByteForByteAsTheNativeKessaDoes) {
  e2e::Workspace dir;
  ASSERT_EQ(RunKessa(dir, L"demo . --sectors 60513 -q").exit_code, 0u) << ErrorText(dir);
  const e2e::NativeRun sum = e2e::RunNativeProgram("/usr/bin/sha1sum", dir, {"kessa.img"});
  ASSERT_EQ(sum.exit_code, 0) << sum.err;
  const std::string sha1 = sum.out.substr(0, 40);
  WriteModFolder(dir, "windows", sha1);
  WriteModFolder(dir, "native", sha1);

  const ConsoleRun built = RunKessa(dir, L"build windows/kessa-mod.toml -q");
  ASSERT_EQ(built.exit_code, 0u) << ErrorText(dir);
  const e2e::NativeRun native = e2e::RunNativeProgram(KESSA_NATIVE_KESSA, dir, {"build", "native/kessa-mod.toml", "-q"});
  ASSERT_EQ(native.exit_code, 0) << native.err;

  const Bytes image = dir.ReadBytes("windows/out/mod.img");
  EXPECT_EQ(image.size(), std::filesystem::file_size(dir / "kessa.img") + 3 * 2352);
  EXPECT_TRUE(image == dir.ReadBytes("native/out/mod.img")) << "the two builds' images differ";
  EXPECT_EQ(dir.ReadBytes("windows/out/mod.ppf"), dir.ReadBytes("native/out/mod.ppf"));
}
#endif

}  // namespace
