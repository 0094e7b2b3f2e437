"""Every text and number of Lumetide's content lists, in one place.

The generator writes the plists of data/Images/Lists from this module and draws the pictures
the lists name, so a change here (a food, a variant count, a background) is followed by the
pictures on the next run.
"""

# Food ids and what they are. Every food walks on two little feet; the pictures face left.
FOODS = {
    1: "こんぺいとう",
    2: "おにぎり",
    3: "ミニトマト",
    4: "えだまめ",
    5: "ちくわ",
    6: "うみぶどう",
    7: "はちみつ",
    8: "とうがらし",
    9: "たまごやき",
    10: "プリン",
    11: "わかめ",
    12: "ほたて",
    13: "いちご",
    14: "わたあめ",
    15: "やきいも",
    16: "おせんべい",
    17: "メロンパン",
    18: "たいやき",
    19: "おだんご",
    20: "ソフトクリーム",
    21: "みかん",
    22: "ラムネ",
    23: "ホットケーキ",
    24: "ひかりだけ",
    25: "ほしのあめ",
    26: "つきみだんご",
    27: "かにかま",
    28: "さくらもち",
    29: "おでん",
    30: "ショートケーキ",
}

# One character per stage; the character number is the stage number.
CHARACTERS = {
    1: "しずく",
    2: "ちびひれ",
    3: "ふわクラゲ",
    4: "もこもこ",
    5: "ぽかぽか",
    6: "ともしび",
    7: "あわどり",
    8: "くもくじら",
    9: "とうだいさま",
    10: "ほしくじら",
    11: "しおさいりゅう",
    12: "ルメタイド",
}


def _item(food, param=0, tap=1):
    return {"Item": food, "Param": param, "Tap": tap}


# The stage table. A stage's music differs from that of every stage it can follow or lead to
# (the validator checks it), so an evolution always brings a change of music.
# "Next": 0 next stage, 1 branch by the food eaten most, 2 question, 3 ending
# with the white fade, 4 ending without it.
# The two branch stages list their foods several times. A food slot draws its next food when
# it comes back, among the entries not yet at their cap (one slot for a branch entry, the rest
# shared by the ordinary ones); when the caps add up to exactly fifteen, every slot keeps its
# food for the whole stage, a player who eats what comes eats every branch food equally often,
# and the tie goes to the first branch. So neither the ordinary entries nor, once the game
# offers each branch food only once (every branch seen before), ordinary entries beside three
# branch entries may split fifteen slots evenly: five ordinary entries leave room either way.
# Ties, which still go to the lower branch, grow rare only when each branch food is eaten a few
# dozen times, and stage 2 is the one a life can cross quickly (all three EXP-up charges kept
# for it, or every gain doubled after a rebirth): it lists each branch food four times and asks
# 150 bites, so even a doubled life eats about seventeen of each (the balance simulator,
# tools/simulator, measures every kind of life).
STAGES = {
    1: dict(Character=1, Exp=20, Small=1.0, Big=3.0, Background="haikei1.jpg",
            Bgm="bgm_beach.mp3", Se="se_paku.mp3", Next=0,
            Items=[_item(1, tap=2), _item(2), _item(3)],
            Title="しずくの[name]", EvolutionTitle="[name]、誕生！", Icon="icon_dancho.png"),
    2: dict(Character=2, Exp=300, Small=2.0, Big=12, Background="haikei2.jpg",
            Bgm="bgm_shore.mp3", Se="se_paku.mp3", Next=1,
            Items=[_item(2), _item(5), _item(2), _item(5), _item(2)]
            + [_item(6, 1), _item(7, 2, tap=2), _item(8, 3)] * 4,
            Title="ちびひれ[name]", EvolutionTitle="ひれと足がはえた！", Icon=""),
    3: dict(Character=3, Exp=430, Small=3.0, Big=36.0, Background="haikei3.jpg",
            Bgm="bgm_sea.mp3", Se="se_puku.mp3", Next=2,
            Items=[_item(6), _item(11), _item(12, tap=2), _item(9)],
            Title="ふわクラゲ[name]", EvolutionTitle="ぷかぷか浮いた！", Icon="icon_kani.png"),
    4: dict(Character=4, Exp=490, Small=3.0, Big=36.0, Background="haikei4.jpg",
            Bgm="bgm_meadow.mp3", Se="se_mogu.mp3", Next=2,
            Items=[_item(13, tap=2), _item(14), _item(10), _item(7)],
            Title="もこもこ[name]", EvolutionTitle="まんまる毛玉！", Icon=""),
    5: dict(Character=5, Exp=370, Small=3.0, Big=36.0, Background="haikei5.jpg",
            Bgm="bgm_warm.mp3", Se="se_mogu.mp3", Next=0,
            Items=[_item(15, tap=2), _item(16), _item(8), _item(29)],
            Title="ぽかぽか[name]", EvolutionTitle="ほかほか湯気が出た！", Icon="icon_dancho.png"),
    6: dict(Character=6, Exp=810, Small=4.0, Big=48.0, Background="haikei6.jpg",
            Bgm="bgm_harbour.mp3", Se="se_puku.mp3", Next=1,
            Items=[_item(24), _item(9), _item(17, tap=2), _item(24), _item(9),
                   _item(22, 1), _item(18, 2, tap=2), _item(21, 3),
                   _item(22, 1), _item(18, 2, tap=2), _item(21, 3)],
            Title="ともしび[name]", EvolutionTitle="あかりがともった！", Icon="icon_kamome.png"),
    7: dict(Character=7, Exp=420, Small=5.0, Big=60.0, Background="haikei7.jpg",
            Bgm="bgm_wind.mp3", Se="se_paku.mp3", Next=0,
            Items=[_item(22, tap=2), _item(20), _item(19), _item(13)],
            Title="あわどり[name]", EvolutionTitle="はじめての空！", Icon=""),
    8: dict(Character=8, Exp=820, Small=5.0, Big=60.0, Background="haikei8.jpg",
            Bgm="bgm_sky.mp3", Se="se_puku.mp3", Next=2,
            Items=[_item(23, tap=2), _item(14), _item(20), _item(25)],
            Title="くもくじら[name]", EvolutionTitle="空をおよぐくじら！", Icon="icon_kani.png"),
    9: dict(Character=9, Exp=1930, Small=6.0, Big=72.0, Background="haikei9.jpg",
            Bgm="bgm_moon.mp3", Se="se_gabu.mp3", Next=3,
            Items=[_item(21), _item(29, tap=2), _item(16), _item(24), _item(30, tap=3)],
            Title="とうだいさま[name]", EvolutionTitle="岬のあかりになった！",
            Icon="icon_dancho.png"),
    10: dict(Character=10, Exp=1810, Small=6.0, Big=72.0, Background="haikei10.jpg",
             Bgm="bgm_stars.mp3", Se="se_kira.mp3", Next=4,
             Items=[_item(25, tap=2), _item(1, tap=3), _item(28), _item(10)],
             Title="ほしくじら[name]", EvolutionTitle="星をまとった[name]！", Icon=""),
    11: dict(Character=11, Exp=620, Small=6.0, Big=72.0, Background="haikei11.jpg",
             Bgm="bgm_tide.mp3", Se="se_gabu.mp3", Next=0,
             Items=[_item(12), _item(11), _item(26, tap=2), _item(27)],
             Title="しおさいりゅう[name]", EvolutionTitle="月の真珠の竜！",
             Icon="icon_kamome.png"),
    12: dict(Character=12, Exp=1780, Small=8.0, Big=96.0, Background="haikei12.jpg",
             Bgm="bgm_legend.mp3", Se="se_kira.mp3", Next=3,
             Items=[_item(26, tap=2), _item(30, tap=2), _item(2), _item(28), _item(6)],
             Title="ルメタイド[name]", EvolutionTitle="伝説の[name]！", Icon="icon_dancho.png"),
}

BONUS = dict(Background="haikei_bonus.jpg", Bgm="bgm_bonus.mp3", Small=4.0, Se="se_bonus.mp3")

WORDS = {
    "DefName": "ルメ",
    "InputName": "この子に名前をつけてね",
    "Push1": "[name]のEXPアップが回復したよ！おやつをあげにいこう！",
    # The come-back reminder is posted as written: no name placeholder here.
    "Push3s": [
        "潮だまりで、ごはんが行列をつくって待っています。",
        "あの子のおなかが、ぐうぐう鳴っています…！",
        "団長より：日報が二日ぶん、たまっておるぞ。",
        "カモメ便っス！島からお手紙が届いてるっス！",
    ],
    "Share": "[name]のすがたを\nみんなに自慢しよう！\nシェアすると\nボーナスタイムが\nはじまるかも？",
    # The evolution popup and the diary post these three exactly as written, so they carry
    # no name placeholder (it would reach the post as the raw text "[name]").
    "Line": "ルメ島で、ひかるしずくから生まれた子を育ててるよ！いっしょに育てよう #ルメタイド",
    "Twitter": "ふしぎな生きものを育成中！今日もいっぱい食べて、すくすく成長しています。 #ルメタイド",
    "Facebook": "ルメ島の潮だまりで見つけた、ひかるしずく。食いしんぼうな生きものを育てています。 #ルメタイド",
    "Diary": "日報を見る",
    "Evolution": "[name]が、あたらしいすがたに\nなったよ！\nこれからも、いっぱい食べさせてね。",
    "review_and": "[name]を\n育ててくれて\nありがとう！\nレビューで応援して\nくれるとうれしいな。",
    "review_btn": "レビューを書く",
    "review_btn2": "またこんど",
}

# Story episodes, one per stage. Pages with an icon (the speaker's face) are short: three lines
# beside the picture; pages without an icon may run to five lines.
NEWS = {
    1: [
        "団長じゃ。潮だまりで\nひかるしずくを\n拾ったそうじゃな。",
        "その子は[name]か。\nよい名じゃ。たくさん\n食べさせるのじゃ。",
        "ごはんをタップすると\n[name]が食べにいく。\n食べて育つのじゃ。",
        "では、わしは昼寝を……\nいや、見守っておるぞ。\nふぉっふぉっ。",
    ],
    2: [
        "[name]に、ひれと足が\nはえてきた。\nよちよち、ぺたぺた。\n浜辺をおさんぽ中だ。",
        "どうやら、食べたものの\nえいようで、すがたが\n変わるらしい。",
        "うみぶどうは海の味、\nはちみつはふわふわの味、\nとうがらしはぽかぽかの味。\nどれをいちばん多く\n食べさせようか？",
        "日報メモ：\n好ききらいはない。\nむしろ、なんでも食べる。\nちくわも丸のみにした。",
    ],
    3: [
        "あらまあ、となりの\nカニ山ですわ。その子、\nクラゲになって？",
        "ぷかぷかして、とっても\nきれいですわね。\nうちの子にほしい！",
        "でも、クラゲの子は\n空か海か、いつか\nえらぶものですわ。",
        "え？だれに聞いたか？\n……うわさですわ。\nおほほほ。",
    ],
    4: [
        "はちみつの香りの\nもこもこが、ころころ\nころがっている。\n[name]だ。",
        "さわると、あったかくて\nふかふかしている。\n団長がまくらに\nしようとして、怒られた。",
        "せなかの小さなはねは、\nまだとべないけれど、\n風がふくと、ぴくっと\nうごく。",
    ],
    5: [
        "団長じゃ。\nその子の頭の上で\nお茶をわかしたぞ。",
        "うまい。\n湯かげんが、ちょうど\nよいのじゃ。",
        "ただし、からいものを\n食べすぎると、湯気が\nもうもう出る。",
        "めがねがくもったわい。\nふぉっふぉっ。……いや、\n笑いごとではない。",
    ],
    6: [
        "ちわーっス！\nカモメ便のシロっス！\nお手紙っス！",
        "「港のちょうちんが\nたりないので、ひとつ\nかして」……っス。",
        "え、[name]の頭の\nあかりのことっスよ。\n港で大人気っス！",
        "ラムネ、たいやき、みかん。\n食べるもので、あかりの\n色が変わるっス。",
        "ラムネでからだが軽く、\nたいやきで雲みたいに\nなるらしいっス。",
        "みかんばっかり食べると、\nあかりが岬まで\nとどくって話っス！",
        "じゃ、つぎの配達が\nあるんで！\nまいどっス！",
    ],
    7: [
        "[name]は、しゃぼん玉の\nつばさで、崖の上を\nぴょんぴょんしている。",
        "三歩とんで、一回休む。\nまた三歩とんで、\nおやつを食べる。",
        "日報メモ：\nとぶ練習より、\nおやつの時間のほうが\n長い。",
    ],
    8: [
        "まあ！空にくじらが\nいますわ！……あら、\n[name]さん？",
        "雲の上は、ひろくて\n気持ちよさそうですわね。\nわたくしは苦手。",
        "でも、そろそろ\n帰る場所をきめる\nころですわよ。",
        "星の海か、月の潮か。\nよく考えてあげて\nくださいませ。",
    ],
    9: [
        "団長じゃ。\n岬のあかりが、\nまたともったのう。",
        "船のものたちが、\n[name]に手をふって\nおったぞ。",
        "あのしずくが、\nここまで大きくなるとは。\nりっぱなもんじゃ。",
        "……が、えさの量も\nりっぱになったのう。\nわしの年金が……。",
    ],
    10: [
        "夜空を、\n星をまとったくじらが\nゆっくりおよいでいる。\n[name]だ。",
        "ながれ星を見つけると、\nぱくっと食べてしまう。\nねがいごとは、\nまにあわない。",
        "でも、ごはんの時間には\nかならず降りてきて、\nきみのとなりで\nまるくなる。",
    ],
    11: [
        "ちわーっス！\nこんどは団長から\nお手紙っス！",
        "「月の真珠を\nかかえた竜は、\nいずれ潮をよぶ」",
        "「満月の夜まで、\nたんと食べさせよ」\nだそうっス！",
        "あと追伸で、「えさ代は\n自腹じゃ」って\n書いてあるっス！",
    ],
    12: [
        "団長じゃ。\nついに、この日が\nきたのう。",
        "おとぎ話のルメタイドを\n見られるとは、長生きは\nするもんじゃのう。",
        "[name]を育てたのは、\nまぎれもなく、きみじゃ。\nようがんばった。",
        "さあ、満月の夜まで\nもうすこし。いっしょに\n見届けようぞ。",
        "……ところで、\nこの子のおやつ代の\n領収書、あるかの？",
    ],
}

# The pages before each question and the question itself. "Story" names the stage an answer
# leads to, written without leading zeros: it is also part of a saved-state key.
SELECTS = {
    3: dict(Icon="icon_kani.png", Texts=[
        "あらまあ、[name]さんが\nじっと、空と海を\nかわりばんこに見てますわ。",
        "クラゲの子は、\nそろそろ行き先を\nきめるころですわよ。",
    ]),
    4: dict(Icon="", Texts=[
        "もこもこの[name]が、\nはねをぱたぱたさせて\nこっちを見ている。\nどこかへ行きたいらしい。",
    ]),
    8: dict(Icon="icon_dancho.png", Texts=[
        "団長じゃ。\nくもくじらは、いずれ\n帰る場所をえらぶ。",
        "星の海か、月の潮か。\nきみがきめてやりなさい。\nどちらも、よい場所じゃ。",
    ]),
}

QUESTIONS = {
    3: dict(Question="[name]を、どこへつれていく？", Answers={
        "1": dict(Answer="夜の港で、あかりを見る", Story="6"),
        "2": dict(Answer="風の崖で、空を見る", Story="7"),
    }),
    4: dict(Question="[name]と、どこへ行く？", Answers={
        "1": dict(Answer="風のふく崖の上へ", Story="7"),
        "2": dict(Answer="雲のずっと上へ", Story="8"),
    }),
    8: dict(Question="[name]は、どこへ帰る？", Answers={
        "1": dict(Answer="星の海へ", Story="10"),
        "2": dict(Answer="月の潮へ", Story="11"),
    }),
}

ENDINGS = {
    "9": dict(Background1="ending_9_1.png", Background2="ending_9_2.png"),
    "10": dict(Background1="ending_10_1.png", Background2=""),
    "12-1": dict(Background1="ending_12_1_1.png", Background2="ending_12_1_2.png"),
    "12-2": dict(Background1="ending_12_2_1.png", Background2=""),
}

NARRATION_BGM_OPENING = "bgm_opening.mp3"
NARRATION_BGM_EVOLUTE = "bgm_intermission.mp3"
NARRATION_BGM_ENDING = "bgm_ending.mp3"

OPENING = """月がいちばん大きくなる夜、
ルメ島の潮だまりには
ひかるしずくが流れつく。

しずくは、生きている。
食べて、眠って、また食べて、
すこしずつ、すがたを変える。

島のひとは、それを
「ルメタイド」と呼んだ。
月と潮から生まれた
ふしぎな生きもの。

……というのは、
島に伝わるおとぎ話。

ところが今夜、
ルメ島いきもの調査団の
新人スカウトであるきみは
見つけてしまった。

長ぐつの先で、
ぷるん、とふるえる
ちいさな、ひかるしずくを。

団長からの指令はひとつ。
「その子を、育てるべし。
　日報は毎日出すこと。
　えさ代は自腹じゃ」

さあ、しずくの子に
名前をつけてあげよう。"""

EVOLUTE = {
    2: """ひと晩じゅう、
[name]はもぐもぐしていた。

朝日がのぼるころ、
しずくのからだに
ちいさなひれが、ぴょこん。

ついでに足も、ぴょこん。

「ひれと足、
どっちで歩くの？」
きみの質問に、
[name]は両方でこたえた。

つまり、
すごく歩きにくそうだ。""",
    3: """うみぶどうの
ぷちぷちした味が
よほど気に入ったらしい。

[name]は潮だまりに
ぷかり、と浮かんだ。

ひれはほどけて、
きらきらの糸になった。

まるで、海の中の
ちいさなランプみたいだ。

陸の上でも、
ちょっとだけ浮いている。""",
    4: """はちみつをなめるたび、
[name]の毛が
ふわっ、ふわっと
ふくらんでいった。

気がつけば、
まんまるの毛玉。

せなかには、
ちいさなはね。

とべるのかな？
……まだ、とべないらしい。
ころころ、ころがっている。""",
    5: """とうがらしを
ひとくち食べた[name]は、
まっ赤になって
三回まわった。

それから、
頭のてっぺんから
ほわっ、と湯気がのぼった。

あったかい。
冬の朝に、
ちょうどいいあったかさ。

団長は、[name]の頭に
てぬぐいをのせて、
お茶をわかしてもらっていた。""",
    6: """夜の港に
ぽつり、ぽつりと
ちょうちんがともる。

[name]の頭にも、
ひとつ、あかりがともった。

くらい海の底でも
迷わないように。
だれかが迷っても
見つけられるように。

あかりは、ちょっと
おなかがすくと暗くなる。
わかりやすい。""",
    7: """崖の上に、
つよい風がふいた。

[name]は目をつぶって、
えいっ、と
とびあがった。

せなかに生えたのは
しゃぼん玉みたいな
すきとおったつばさ。
ラムネのあわみたいに、
しゅわしゅわしている。

三歩ぶんだけ、とんだ。

それでも、
[name]にとっては
はじめての空だった。""",
    8: """[name]が
大きなあくびをすると、
口から雲がもくもく出た。

からだも、もくもく。
しっぽも、もくもく。
おなかは、たいやきみたいに
ふっくら。

気がつけば、
空をおよぐ
ちいさなくじらに
なっていた。

雨の日は、
ちょっとだけ重くなるらしい。""",
    9: """岬のとうだいが
こわれて、ひと月。

船たちは、夜の海で
帰り道をさがしていた。

その夜、岬に
みかん色の、大きな
あかりがともった。

[name]だった。

あたまのあかりは
もう、おなかがすいても
消えない。

……たぶん。""",
    10: """雲をぬけて、
もっと上へ。

空のいちばん高いところで、
[name]のからだに
ひとつ、またひとつ、
星がやどった。

くじらは、
夜空をおよぐ
星座になろうとしている。

でも、ごはんの時間には
ちゃんと降りてくる。""",
    11: """月が海を
ひっぱる夜。

[name]は、
潮のながれに
からだをまかせた。

うろこは波の色。
たてがみは、しぶきの形。

ちいさな竜が、
月の真珠を
だいじそうにかかえていた。

どこで拾ったのかは
教えてくれない。""",
    12: """満月の夜。

潮だまりで
はじめて出会った
あの夜と、同じ月。

[name]は、
海よりも大きく、
月よりもやさしく
かがやいていた。

島のおとぎ話は、
ほんとうだった。

ルメタイド。
月と潮から生まれた、
ふしぎな生きもの。

……食いしんぼうなのも、
おとぎ話のとおりだ。""",
}

ENDING_TEXTS = {
    "9": """それから、岬のあかりは
一度も消えることはなかった。

嵐の夜も、
霧の朝も、
[name]は岬に立って
海を照らしつづけた。

漁から帰る船は、
あかりを見ると
「ただいま」と汽笛を鳴らす。

[name]は、
あかりをまたたかせて
こたえる。

きみの日報は、
いまでは島で
いちばん人気の読みものだ。

団長いわく、
「よくやった、新人。
　……えさ代は経費で落とそう」

ルメ島の夜は、
今日もあたたかい。

おしまい。""",
    "10": """ある晴れた夜。

[name]は、
空のいちばん高いところまで
およいでいった。

ふりかえると、
ルメ島が
ちいさく光っていた。

きみが、手をふっている。

[name]は、
ひとつ大きくしっぽをふって
星の海へ、とけていった。

いま、ルメ島の空には
くじらの形をした
星座がある。

ごはんどきになると、
ときどき、
ほんのすこしだけ
近くに降りてくる。

……気のせいでは、
ないと思う。

おしまい。""",
    "12-1": """満月がのぼりきったとき、
[name]は、
大きく、大きく息をすった。

海が、ひかった。

潮はしずかにみちて、
島じゅうの潮だまりに
月のひかりを運んでいく。

ひとつ、またひとつ、
ちいさなしずくが
ぷるん、とふるえた。

新しい命だ。

[name]は、きみを見て
うれしそうに目を細めた。

「こんどは、きみの番だよ」
そう言われた気がした。

新しいスカウトたちの
にぎやかな夜が、はじまる。

おしまい。""",
    "12-2": """満月の夜が明けた。

[name]は、
月へ帰ることも、
海の底へ行くこともなく、
浜辺でまるくなっていた。

となりには、きみ。

朝ごはんのにおいがすると、
大きなしっぽが
ぱたん、ぱたんとゆれる。

伝説の生きものでも、
食いしんぼうは治らない。

団長は、それを見て
「ふぉっふぉっ、
　それでいいんじゃよ」
と、お茶をすすった。

[name]と、きみと、
ちいさな島の
ふつうの、しあわせな毎日。

おしまい。""",
}

# Help pages: a heading and short paragraphs, drawn into help/help_N.png.
HELP = [
    dict(title="ごはんをあげよう", lines=[
        "歩いてくるごはんを",
        "タップすると、",
        "この子が食べにいくよ。",
        "",
        "食べるとEXPがたまって、",
        "左上のメーターが",
        "いっぱいになると……",
        "あたらしいすがたに進化！",
    ]),
    dict(title="EXPアップと覚醒", lines=[
        "左下のボタンで",
        "EXPがどーんとアップ。",
        "3回ぶんたまっていて、",
        "1時間に1回ずつ回復するよ。",
        "",
        "メーターが光っているあいだは",
        "覚醒タイム！",
        "もらえるEXPが1.5倍になるよ。",
    ]),
    dict(title="食べものでみらいが変わる", lines=[
        "なにを多く食べたかで、",
        "進化のしかたが変わることも。",
        "ときどき、きみに",
        "質問してくることもあるよ。",
        "",
        "ときどき出てくる",
        "シェアボタンからシェアすると",
        "ボーナスタイムがはじまるかも？",
    ]),
    dict(title="スカウト日報とショップ", lines=[
        "メニューの「スカウト日報」で",
        "これまでのお話を",
        "いつでも読みかえせるよ。",
        "",
        "ショップでは、coinをつかって",
        "ボーナスタイムを楽しめるよ。",
        "",
        "さいごまで育てたら、",
        "もう一度はじめから。",
        "2回目からはEXPが2倍！",
    ]),
]
