* The survey of the statistics-file tests: value labels, user-missing codes
* and ranges, string variables and measure levels. make_files.sh runs it once
* a file, after a SET LOCALE line that gives the file's encoding.
DATA LIST LIST /id (A4) sex (F1.0) age (F3.0) sat (F1.0) area (A4) name (A12) comment (A20) score (F5.2).
BEGIN DATA
S001 1 34 5 A "髙橋" "none" 2.5
S002 2 45 4 B "①番" "good" 3.75
S003 9 999 8 " " "佐藤" "none" .
S004 1 990 9 X "鈴木" "fair" 1
S005 2 28 1 A " " "none" -0.5
S006 1 61 2 B "髙木①" "good" 4
END DATA.
VARIABLE LABELS id '調査票番号' /sex '性別' /age '年齢' /sat '満足度' /area '地域' /name '氏名' /comment 'コメント' /score '得点'.
VALUE LABELS sex 1 '男性' 2 '女性' 9 '無回答'
  /sat 1 'とても不満' 2 '不満' 3 'どちらでもない' 4 '満足' 5 'とても満足' 8 'わからない' 9 '無回答'
  /area 'A' '①東京' 'B' '髙崎' 'X' '不明'
  /comment 'none' 'コメントなし'.
MISSING VALUES sex (9) /age (990 THRU 999) /sat (8, 9) /area ('  ', 'X').
VARIABLE LEVEL sex area (NOMINAL) /sat (ORDINAL) /age score (SCALE).
