// The journal fault campaign: a small journal of two edits, damaged in every way a single
// fault can damage it (each bit flipped in turn, the file cut at every length), and then
// undone, or edited once more and undone: after every step the image is exactly as it was
// before or after some whole edit, never a mix.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "disc/journal/image_edit.h"
#include "disc/testing/faulty_files.h"
#include "disc/commands/undo_command.h"
#include "disc/journal/undo_journal.h"
#include "toolkit/testing/temp_dir.h"

namespace disc {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSector = 2352;

Bytes ReadAll(const std::filesystem::path& path) {
  std::error_code missing;
  Bytes bytes(static_cast<std::size_t>(std::filesystem::file_size(path, missing)));
  if (missing) return {};
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void Save(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
}

Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 37 + seed * 11) % 253 + 1);
  return bytes;
}

// One write of an edit: bytes at an offset (past the end grows the image).
struct Write {
  std::uint64_t offset;
  Bytes bytes;
};

// The image after writes, worked out by hand from the image before.
Bytes Applied(Bytes image, const std::vector<Write>& writes) {
  for (const Write& write : writes) {
    if (image.size() < write.offset + write.bytes.size()) image.resize(write.offset + write.bytes.size(), 0);
    std::copy(write.bytes.begin(), write.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(write.offset));
  }
  return image;
}

class JournalFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Over data, in two places, and growing the image.
    states_.push_back(Pattern(4 * kSector, 1));
    edits_ = {{{100, Pattern(16, 2)}},
              {{3000, Pattern(40, 3)}, {4 * kSector, Pattern(64, 4)}},
              {{6000, Pattern(8, 5)}}};
    for (const auto& edit : edits_) states_.push_back(Applied(states_.back(), edit));
    Save(image_, states_[0]);
    for (std::size_t i = 0; i < 2; ++i) ASSERT_TRUE(Edit(i)) << "edit " << i;
    EXPECT_EQ(ReadAll(image_), states_[2]);
    journal_ = ReadAll(UndoJournalPath(image_));
  }

  // Makes edit i through a journaled edit; false when it was refused.
  bool Edit(std::size_t i) {
    std::ostringstream notices;
    EditOptions options{"edit " + std::to_string(i), true, opener_};
    options.trust = ImageTrust::kUserVouches;  // a few sectors of a pattern, no disc
    auto edit = ImageEdit::Begin(image_, options, notices);
    if (!edit) return false;
    for (const Write& write : edits_[i]) {
      if (!(*edit)->WriteRaw(write.offset, write.bytes).ok()) return false;
    }
    return (*edit)->Commit().ok();
  }

  bool Undo() {
    std::ostringstream out, err;
    return cli::RunUndoCommandWith({toolkit::PathText(image_)}, {out, err}, opener_) == toolkit::cli::kExitOk;
  }

  // Which whole state the image is in; -1 for none (a mix).
  int State() const {
    const Bytes now = ReadAll(image_);
    for (std::size_t i = 0; i < states_.size(); ++i) {
      if (now == states_[i]) return static_cast<int>(i);
    }
    return -1;
  }

  // Puts the image after both edits back with journal beside it, then runs steps; each
  // undo may only go one whole edit back, or refuse and change nothing.
  void Campaign(const Bytes& journal, const std::string& fault) {
    for (const bool edit_first : {false, true}) {
      Save(image_, states_[2]);
      Save(UndoJournalPath(image_), journal);
      int state = 2;
      if (edit_first) {
        const bool edited = Edit(2);
        const int now = State();
        ASSERT_EQ(now, edited ? 3 : 2) << fault << ": a new edit";
        state = now;
      }
      for (int undo = 0; undo < 4; ++undo) {
        const bool undone = Undo();
        const int now = State();
        ASSERT_NE(now, -1) << fault << (edit_first ? ", edited" : "") << ": undo " << undo << " left a mix";
        ASSERT_TRUE(undone ? now == state - 1 : now == state)
            << fault << (edit_first ? ", edited" : "") << ": undo " << undo << " went from state " << state
            << " to " << now;
        if (!undone) break;
        state = now;
      }
    }
  }

  toolkit::testing::TempDir dir_;
  std::filesystem::path image_ = dir_ / "image.img";
  toolkit::FileOpener opener_ = testing::FreeFlushes();
  std::vector<std::vector<Write>> edits_;
  std::vector<Bytes> states_;  // before any edit, then after each
  Bytes journal_;
};

TEST_F(JournalFaultTest, TheSoundJournalUndoesBothEditsInTurn) {
  Campaign(journal_, "no fault");
  Save(image_, states_[2]);
  Save(UndoJournalPath(image_), journal_);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(State(), 1);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(State(), 0);
  EXPECT_FALSE(Undo());
}

TEST_F(JournalFaultTest, EverySingleBitFlipLeavesAWholeState) {
  ASSERT_GT(journal_.size(), 0u);
  for (std::size_t at = 0; at < journal_.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes damaged = journal_;
      damaged[at] = static_cast<std::uint8_t>(damaged[at] ^ (1u << bit));
      Campaign(damaged, "bit " + std::to_string(bit) + " of byte " + std::to_string(at));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(JournalFaultTest, EveryTruncationLeavesAWholeState) {
  for (std::size_t size = 0; size < journal_.size(); ++size) {
    Campaign(Bytes(journal_.begin(), journal_.begin() + static_cast<std::ptrdiff_t>(size)),
             "cut to " + std::to_string(size) + " bytes");
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace disc
