#include "relocate/sprelay_messages.h"

namespace relocate {

std::string_view RefusalMessage(Refusal refusal) {
  switch (refusal) {
    case Refusal::None:
    case Refusal::Declined: return {};
    case Refusal::NoImage: return "イメージファイルが開かれていません。";
    case Refusal::DirectoryOutsideImage: return "ディレクトリの位置がイメージの範囲外です。";
    case Refusal::NotADirectoryRecord: return "ディレクトリレコードが正しくありません。";
    case Refusal::SpriteExceedsSlot: return "ファイルが使用可能セクタ数をこえています。";
    case Refusal::WriteOutsideImage: return "書き込み位置がイメージの範囲外です。";
    case Refusal::OverlapsVolumeStructure:
      return "書き込み領域がボリューム記述子、パステーブルまたはディレクトリに重なっています。";
  }
  return {};
}

std::string_view RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::None: return "done";
    case Refusal::Declined: return "declined";
    case Refusal::NoImage: return "no image is open";
    case Refusal::DirectoryOutsideImage:
      return "the sprite directory location read from sector 20 lies outside the image";
    case Refusal::NotADirectoryRecord:
      return "the bytes at the position's record offset are not a directory record";
    case Refusal::SpriteExceedsSlot: return "the sprite needs more sectors than the position's usable sectors";
    case Refusal::WriteOutsideImage: return "the file's recorded sector lies past the end of the image";
    case Refusal::OverlapsVolumeStructure:
      return "the sectors would overlap the volume descriptors, a path table or the sprite directory";
  }
  return {};
}

}  // namespace relocate
