* The statistics-file benchmark's survey (bench/statfiles.sh): CASES cases of
* ten variables, the kinds a survey has: a string id, three normal scores, an
* age with a user-missing code, three labelled nominal or ordinal codes (one
* with a user-missing code), a labelled string code and a score with
* system-missing values. statfiles.sh puts the case count and the output in.
SET SEED=20270105.
INPUT PROGRAM.
STRING id (A8) /pref (A4).
LOOP #i = 1 TO @CASES@.
  COMPUTE id = CONCAT('C', STRING(#i, N7)).
  COMPUTE x1 = RV.NORMAL(50, 10).
  COMPUTE x2 = RV.NORMAL(0, 1).
  COMPUTE x3 = RV.NORMAL(1000, 250).
  COMPUTE age = TRUNC(RV.UNIFORM(18, 91)).
  IF (RV.UNIFORM(0, 1) < 0.02) age = 999.
  COMPUTE sex = 1 + TRUNC(RV.UNIFORM(0, 2)).
  COMPUTE region = 1 + TRUNC(RV.UNIFORM(0, 9)).
  COMPUTE sat = 1 + TRUNC(RV.UNIFORM(0, 5)).
  COMPUTE pref = SUBSTR('ABCD', 1 + TRUNC(RV.UNIFORM(0, 4)), 1).
  COMPUTE score = RV.UNIFORM(0, 100).
  IF (RV.UNIFORM(0, 1) < 0.05) score = $SYSMIS.
  END CASE.
END LOOP.
END FILE.
END INPUT PROGRAM.
FORMATS x1 x2 x3 score (F12.6) age sex region sat (F3.0).
VALUE LABELS sex 1 '男性' 2 '女性'
  /region 1 '北海道' 2 '東北' 3 '関東' 4 '中部' 5 '近畿' 6 '中国' 7 '四国' 8 '九州' 9 '無回答'
  /sat 1 'とても不満' 2 '不満' 3 'どちらでもない' 4 '満足' 5 'とても満足'
  /pref 'A' '東京' 'B' '大阪' 'C' '名古屋' 'D' '福岡'.
MISSING VALUES age (999) /region (9).
VARIABLE LEVEL sex region pref (NOMINAL) /sat (ORDINAL) /x1 x2 x3 age score (SCALE).
SAVE OUTFILE='@OUTPUT@'.
SAVE TRANSLATE /OUTFILE='@OUTPUT@.csv' /TYPE=CSV /FIELDNAMES /REPLACE.
