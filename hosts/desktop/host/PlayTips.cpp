/*
 * Holds a fixed list of Japanese play hints and hands them out in rotation, with one
 * function-local counter shared by every caller.
 */
#include "hosts/desktop/host/PlayTips.h"

#include <cstddef>

namespace desktop {

const std::vector<std::string>& playTips() {
  static const std::vector<std::string> tips = {
      "歩いているごはんをタップすると、\n食べにいってくれます。",
      "EXPアップは3回まで。\n使ったぶんは1時間にひとつずつ\nもどってきます。",
      "シェアボタンは1分ごとに10秒だけ。\nシェアするとボーナスタイムが\nはじまることも。",
      "ボーナスタイムの20秒は、\nタップしたぶんだけ食べてくれます。",
      "スカウト日報には、これまでに\n出会ったすがたの物語が\nぜんぶ残っています。",
      "エンディングのあとに生まれ変わると、\nもらえるEXPが2倍になります。",
      "どのごはんをよく食べたかで、\nつぎのすがたが変わることがあります。",
  };
  return tips;
}

const std::string& nextPlayTip() {
  static std::size_t next = 0;
  const auto& tips = playTips();
  // With seven tips, the eighth call finds next at 7, and 7 % 7 gives the first.
  const std::string& tip = tips[next % tips.size()];
  ++next;
  return tip;
}

}  // namespace desktop
