// The line naming a patch's original image: written, found again in a file id, and
// nothing taken from lines that only look like it.
#include <gtest/gtest.h>

#include "disc/patch/ppf_image_identity.h"

namespace disc {
namespace {

const PpfImageIdentity kIdentity{541315152, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"};

TEST(PpfImageIdentityTest, TheLineIsFoundAfterTheUsersText) {
  EXPECT_EQ(ImageIdentityLine(kIdentity), "original image: 541315152 bytes, SHA-1 2fd4e1c67a2d28fced849ee1bb76e7391b93eb12");
  for (const std::string& text : {std::string(), std::string("My mod\r\nby me"), std::string("ends with a line end\n")}) {
    const std::string file_id = FileIdWithIdentity(text, kIdentity);
    EXPECT_TRUE(file_id.starts_with(text));
    EXPECT_EQ(FindImageIdentity(file_id), kIdentity) << text;
  }
}

TEST(PpfImageIdentityTest, LinesThatOnlyLookLikeItNameNoImage) {
  const std::string sha1 = "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12";
  for (const std::string& text : {
           "original image: 541315152 bytes, SHA-1 " + sha1.substr(1),          // a digit short
           "original image: 541315152 bytes, SHA-1 " + sha1 + "0",              // a digit over
           std::string("original image: 541315152 bytes, SHA-1 2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12"),  // upper case
           "original image: -5 bytes, SHA-1 " + sha1,
           "original image: 99999999999999999999 bytes, SHA-1 " + sha1,       // no 64-bit size
           " original image: 541315152 bytes, SHA-1 " + sha1,                  // not at a line's start
       }) {
    EXPECT_FALSE(FindImageIdentity(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace disc
