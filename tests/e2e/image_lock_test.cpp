// One image, one writer, whichever world it runs in: native kessa beside kessa.exe and
// Discpin under Wine. The share modes of the Windows programs and the flock of native
// kessa do not see each other; the byte-range lock they all take does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "disc/image/disc_image.h"
#include "tests/e2e/discpin_driver.h"
#include "tests/e2e/driver.h"

namespace {

using e2e::Bytes;
using e2e::Discpin;
using ::testing::HasSubstr;
using Layout = disc::RawSectorLayout;

// The wide command lines for kessa.exe spell out disc.img and payload.bin themselves, so a change
// of these names has to be made there too.
constexpr const char* kImageName = "disc.img";
constexpr const char* kPayloadName = "payload.bin";
// Where kessa keeps standard input while it reads it, with the image held.
constexpr const char* kSpoolName = "disc.img.kessa-input";
constexpr const char* kInUse = "disc.img is in use by another program";

// Sectors of a pattern that tells each byte's place, each starting with ECMA-130's sync
// pattern, so that kessa takes the file for a raw image.
Bytes PatternedImage(std::size_t sectors) {
  constexpr std::uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  Bytes bytes(sectors * Layout::kSectorBytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t within = i % Layout::kSectorBytes;
    // The values run from 1 to 251 and repeat every 251 bytes: byte 12 is 1 + 84 = 85, byte 40 is
    // 1 + 280 % 251 = 30. Zero never occurs, so padding written by kessa cannot be mistaken for
    // the pattern.
    bytes[i] = within < sizeof kSync ? kSync[within] : static_cast<std::uint8_t>(1 + (i * 7) % 251);
  }
  return bytes;
}

// With seed 0x5A the bytes begin 0x5A, 0x5B and start over after 97. Two different seeds differ at
// every position, so one payload cannot pass for another.
Bytes Payload(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed ^ (i % 97));
  return bytes;
}

std::string ErrorText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The user data of sectors [lba, lba + count) as the image file holds them.
Bytes UserData(const Bytes& image, std::size_t lba, std::size_t count) {
  // Takes only the user data of each sector: for sector 5 it starts at 5 * kSectorBytes +
  // kHeaderBytes. The image must hold all the sectors asked for, as the range is not checked.
  Bytes data;
  for (std::size_t s = lba; s < lba + count; ++s) {
    const auto begin = image.begin() + static_cast<std::ptrdiff_t>(s * Layout::kSectorBytes + Layout::kHeaderBytes);
    data.insert(data.end(), begin, begin + Layout::kUserDataBytes);
  }
  return data;
}

// kessa.exe started with a pipe as its standard input, which the test fills and closes.
class KessaExeWithInput {
 public:
  KessaExeWithInput(const e2e::Workspace& dir, const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read_end = nullptr;
    if (!CreatePipe(&read_end, &input_, &inherit, 0)) throw e2e::DriverError("cannot make a pipe");
    // Only the reading end may be inherited. If the child also held a copy of the writing end, it
    // would never see the end of its input, even after the test closed its own handle.
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    HANDLE err = CreateFileW((dir / "kessa-exe.err").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read_end;
    startup.hStdOutput = err;
    startup.hStdError = err;
    const std::filesystem::path program = e2e::ProgramPath(KESSA_TOOL_KESSA);
    std::wstring command_line = L"\"" + program.wstring() + L"\" " + arguments;
    const bool started =
        e2e::StartProcess(program.wstring(), command_line, TRUE, CREATE_NO_WINDOW, dir.path().c_str(), startup, process_);
    // The child has its own copies by now. Closing these before the check for failure releases
    // them whether or not the program started.
    CloseHandle(read_end);
    CloseHandle(err);
    if (!started) throw e2e::DriverError("cannot start kessa.exe");
  }
  // Closing the input first lets a program that still waits for it come to its end. One that does
  // not end in time is terminated, so that it cannot go on holding the image after the test.
  ~KessaExeWithInput() {
    CloseInput();
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(e2e::kStepTimeout.count())) != WAIT_OBJECT_0) {
      TerminateProcess(process_.hProcess, 1);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  // The object owns a pipe end and two process handles, which a copy would close a second time.
  KessaExeWithInput(const KessaExeWithInput&) = delete;
  KessaExeWithInput& operator=(const KessaExeWithInput&) = delete;

  // Writes bytes to its standard input and closes it.
  void FinishInput(const Bytes& bytes) {
    DWORD put = 0;
    // A short write counts as a failure too. The pipe is closed only after all bytes are in,
    // because closing it is what tells kessa.exe that the input is complete.
    if (!WriteFile(input_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) || put != bytes.size()) {
      throw e2e::DriverError("cannot write to kessa.exe");
    }
    CloseInput();
  }
  int WaitForExit() {
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(e2e::kStepTimeout.count())) != WAIT_OBJECT_0) {
      throw e2e::DriverError("kessa.exe did not end");
    }
    DWORD code = 1;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
  }

 private:
  void CloseInput() {
    if (input_ != nullptr) CloseHandle(input_);
    // Clearing the handle makes a second call harmless; the destructor calls this again after
    // FinishInput.
    input_ = nullptr;
  }

  HANDLE input_ = nullptr;
  PROCESS_INFORMATION process_{};
};

class ImageLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace_.WriteListFile("LBAリスト.txt", {L"16 root"});
    workspace_.WriteBytes(kImageName, image_);
    workspace_.WriteBytes(kPayloadName, payload_);
  }

  // Native kessa placing the payload at sector 5 (the area holds data, hence --yes).
  e2e::NativeRun PlaceNatively() {
    // The 3000 bytes fill sector 5 and the first 952 bytes of sector 6.
    return e2e::RunNativeProgram(KESSA_NATIVE_KESSA, workspace_, {"disc", "place", kImageName, "5", kPayloadName, "--yes"});
  }
  void WaitUntilKessaReadsItsInput() {
    // Starting the process is not enough: without this wait, the other program could reach the
    // image before kessa holds it, and the test would depend on timing.
    e2e::WaitFor("kessa to hold the image and read its input",
                 [&] { return std::filesystem::exists(workspace_ / kSpoolName); });
  }

  e2e::Workspace workspace_;
  // An untouched copy of what SetUp writes, against which the tests check that a refused edit
  // changed nothing.
  const Bytes image_ = PatternedImage(12);
  const Bytes payload_ = Payload(3000, 0x5A);
};

TEST_F(ImageLockTest, NativeKessaRefusesAnImageThatDiscpinHolds) {
  Discpin discpin(workspace_);
  discpin.OpenImage(workspace_ / kImageName);
  // Makes sure that Discpin really has the image open. Otherwise a refusal below would prove
  // nothing.
  ASSERT_EQ(discpin.ImagePathField().Text(), (workspace_ / kImageName).wstring());

  const e2e::NativeRun refused = PlaceNatively();
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, HasSubstr(kInUse));
  EXPECT_TRUE(workspace_.ReadBytes(kImageName) == image_) << "nothing written";
  EXPECT_FALSE(std::filesystem::exists(workspace_ / "disc.img.kessa-undo")) << "nothing journaled";

  // The program holds the image until it ends; then the native edit goes through.
  discpin.window().ChooseMenuItem(IDM_FILE_END);
  ASSERT_EQ(discpin.tool().WaitForExit(), 0);
  const e2e::NativeRun placed = PlaceNatively();
  ASSERT_EQ(placed.exit_code, 0) << placed.err;
  const Bytes expected = [&] {
    Bytes data = payload_;
    // Two sectors hold 4096 bytes of user data, so 1096 zero bytes are expected after the payload.
    data.resize(2 * Layout::kUserDataBytes, 0);
    return data;
  }();
  EXPECT_EQ(UserData(workspace_.ReadBytes(kImageName), 5, 2), expected);
}

TEST_F(ImageLockTest, NativeKessaNeitherWritesNorRollsBackWhileKessaExeEdits) {
  const Bytes written = Payload(2048, 0x33);
  // The "-" makes kessa.exe take its data from the pipe. It holds the image until FinishInput,
  // which gives the test time to try the native program.
  KessaExeWithInput kessa_exe(workspace_, L"disc place disc.img 2 - --yes");
  WaitUntilKessaReadsItsInput();

  const e2e::NativeRun placed = PlaceNatively();
  EXPECT_EQ(placed.exit_code, 1);
  EXPECT_THAT(placed.err, HasSubstr(kInUse));
  // Undo writes to the image as well, so it has to respect the lock just like a new edit.
  const e2e::NativeRun undone = e2e::RunNativeProgram(KESSA_NATIVE_KESSA, workspace_, {"undo", kImageName});
  EXPECT_EQ(undone.exit_code, 1);
  EXPECT_THAT(undone.err, HasSubstr(kInUse));

  kessa_exe.FinishInput(written);
  ASSERT_EQ(kessa_exe.WaitForExit(), 0) << ErrorText(workspace_.ReadBytes("kessa-exe.err"));
  const Bytes image = workspace_.ReadBytes(kImageName);
  EXPECT_EQ(UserData(image, 2, 1), written) << "kessa.exe's edit stands";
  EXPECT_EQ(UserData(image, 5, 2), UserData(image_, 5, 2)) << "the native edit was not made";

  // The same command that was refused above now succeeds, which shows that the lock ended with
  // kessa.exe.
  const e2e::NativeRun after = PlaceNatively();
  EXPECT_EQ(after.exit_code, 0) << after.err;
}

TEST_F(ImageLockTest, WhileNativeKessaWritesDiscpinCannotOpenTheImageNorKessaExeWriteIt) {
  const Bytes written = Payload(2048, 0x71);
  workspace_.WriteBytes("streamed.bin", written);
  Discpin discpin(workspace_);
  // The roles are now reversed: native kessa holds the image while its input is kept back, until
  // ReleaseInput lets it finish.
  e2e::NativeProgram kessa = e2e::NativeProgram::Start(
      KESSA_NATIVE_KESSA, workspace_, {"disc", "place", kImageName, "3", "-", "--yes"}, "streamed.bin");
  WaitUntilKessaReadsItsInput();

  discpin.OpenImage(workspace_ / kImageName);
  EXPECT_TRUE(discpin.tool().MessageBoxes().empty()) << "the failure is silent";
  EXPECT_EQ(discpin.ImagePathField().Text(), L"") << "no image is held";
  // A file is opened and a sector copied so that the image is the only thing still lacking for a
  // write.
  discpin.OpenFile(workspace_ / kPayloadName);
  discpin.CopySector(L"1");
  EXPECT_FALSE(discpin.CanWrite()) << "Discpin holds no image to write";
  {
    // The inner block ends this process before native kessa is released. Its data comes from
    // payload.bin, so its standard input is simply closed empty.
    KessaExeWithInput kessa_exe(workspace_, L"disc place disc.img 6 payload.bin --yes");
    kessa_exe.FinishInput({});
    EXPECT_EQ(kessa_exe.WaitForExit(), 1);
    EXPECT_THAT(ErrorText(workspace_.ReadBytes("kessa-exe.err")), HasSubstr(kInUse));
  }

  kessa.ReleaseInput();
  const e2e::NativeRun run = kessa.WaitForExit();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(UserData(workspace_.ReadBytes(kImageName), 3, 1), written);

  // The same running Discpin tries again, so its earlier failure must not have left it unable to
  // open the image.
  discpin.OpenImage(workspace_ / kImageName);
  EXPECT_EQ(discpin.ImagePathField().Text(), (workspace_ / kImageName).wstring()) << "free again once kessa ended";
}

}  // namespace
