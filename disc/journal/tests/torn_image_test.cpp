// When an image counts as torn, and what the refusal tells the user.
#include "disc/journal/torn_image.h"

#include <gtest/gtest.h>

#include "disc/journal/undo_journal.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"

namespace disc {
namespace {

class TornImageTest : public ::testing::Test {
 protected:
  // The image is two sectors of 2352 bytes, each byte 7, so it agrees with the old bytes that
  // Journal() saves for sector 0.
  void SetUp() override { ASSERT_TRUE(toolkit::WriteWholeFile(image_, std::vector<std::uint8_t>(4704, 7)).ok()); }

  // A record of an edit that saved the first sector and began writing it, finished or not.
  void Journal(bool done) {
    // Only the journal is written here. The image is opened just for its identity, so in these
    // tests an image counts as torn by the state of its newest record and not by its bytes.
    auto journal = UndoJournal::Create(UndoJournalPath(image_), {});
    ASSERT_TRUE(journal.ok());
    auto image = toolkit::OpenFile(image_, toolkit::FileAccess::ReadShared);
    ASSERT_TRUE(image.ok());
    auto identity = (*image)->Identity();
    ASSERT_TRUE(identity.ok());
    // The time 86400 is one day after the epoch, hence 1970-01-02 00:00:00 UTC in the expected
    // texts. The escape byte in the command has to come out as the four characters \x1B.
    auto record = JournalWriter::Start(*journal, "kessa disc place x.img 0 a\x1B[2J", 86400, 4704, *identity,
                                       toolkit::PathText(image_));
    ASSERT_TRUE(record.ok());
    ASSERT_TRUE(record->SaveOldBytes(0, std::vector<std::uint8_t>(2352, 7)).ok());
    ASSERT_TRUE(record->SaveWritten(0, std::vector<std::uint8_t>(2352, 9)).ok());
    // This first flush makes a slot name the record as open. Without MarkDone it stays that way,
    // as after a crash in the middle of an edit.
    ASSERT_TRUE(record->Flush().ok());
    if (done) {
      ASSERT_TRUE(record->MarkDone(4704).ok());
    }
  }
  std::string Refusal(TornImageRead read) {
    const toolkit::Status whole = RefuseTornImage(image_, "x.img", read);
    return whole ? std::string("whole") : whole.error().detail;
  }

  toolkit::testing::TempDir dir_;
  const std::filesystem::path image_ = dir_ / "x.img";
};

TEST_F(TornImageTest, AnImageWithoutJournalOrWithFinishedEditsIsWhole) {
  EXPECT_EQ(Refusal(TornImageRead::OfferAsIs), "whole");
  Journal(/*done=*/true);
  EXPECT_EQ(Refusal(TornImageRead::OfferAsIs), "whole");
}

TEST_F(TornImageTest, AnUnfinishedEditIsNamedWithWhatResolvesIt) {
  Journal(/*done=*/false);
  const std::string torn =
      "x.img is torn: the edit 'kessa disc place x.img 0 a\\x1B[2J' of 1970-01-02 00:00:00 UTC was interrupted "
      "(sector 0, size 4704 bytes before); run kessa undo x.img to roll the edit back";
  EXPECT_EQ(Refusal(TornImageRead::Refuse), torn);
  EXPECT_EQ(Refusal(TornImageRead::OfferAsIs), torn + ", or pass --as-is to read it as it is");
}

TEST_F(TornImageTest, AnEditStillRunningIsNoTear) {
  Journal(/*done=*/false);
  // The journal is the same as in the torn case; only this open write handle changes the answer,
  // and releasing it below brings the torn message back.
  auto writer = toolkit::OpenFile(image_, toolkit::FileAccess::ReadWriteImage);
  ASSERT_TRUE(writer.ok());
  EXPECT_EQ(Refusal(TornImageRead::Refuse),
            "x.img is being edited by another program ('kessa disc place x.img 0 a\\x1B[2J' of 1970-01-02 00:00:00 UTC "
            "has not finished); try again when it has ended");
  writer->reset();
  EXPECT_NE(Refusal(TornImageRead::Refuse).find("x.img is torn: "), std::string::npos);
}

}  // namespace
}  // namespace disc
