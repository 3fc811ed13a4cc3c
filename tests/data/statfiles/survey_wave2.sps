* A later wave of the survey of survey.sps: the same declarations, the
* variables in another order, the cases shuffled, and S006 left out, so that
* sat's level 2 (不満) has no case. A model fitted on the first wave applies
* to it by variable names and values.
DATA LIST LIST /score (F5.2) comment (A20) name (A12) area (A4) sat (F1.0) age (F3.0) sex (F1.0) id (A4).
BEGIN DATA
-0.5 "none" " " A 1 28 2 S005
. "none" "佐藤" " " 8 999 9 S003
2.5 "none" "髙橋" A 5 34 1 S001
1 "fair" "鈴木" X 9 990 1 S004
3.75 "good" "①番" B 4 45 2 S002
END DATA.
VARIABLE LABELS id '調査票番号' /sex '性別' /age '年齢' /sat '満足度' /area '地域' /name '氏名' /comment 'コメント' /score '得点'.
VALUE LABELS sex 1 '男性' 2 '女性' 9 '無回答'
  /sat 1 'とても不満' 2 '不満' 3 'どちらでもない' 4 '満足' 5 'とても満足' 8 'わからない' 9 '無回答'
  /area 'A' '①東京' 'B' '髙崎' 'X' '不明'
  /comment 'none' 'コメントなし'.
MISSING VALUES sex (9) /age (990 THRU 999) /sat (8, 9) /area ('  ', 'X').
VARIABLE LEVEL sex area (NOMINAL) /sat (ORDINAL) /age score (SCALE).
