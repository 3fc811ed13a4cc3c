# The survey of the statistics-file tests as a Stata file, written by haven:
# value labels, Stata's tagged missing values (.a "無回答", .b "わからない"),
# system-missing values, string variables and variable labels. Run by
# make_files.sh: Rscript survey.R OUTPUT.dta
library(haven)
output <- commandArgs(trailingOnly = TRUE)[1]
survey <- data.frame(
  id = c("S001", "S002", "S003", "S004", "S005", "S006"),
  sex = labelled(c(1, 2, tagged_na("a"), 1, 2, 1),
                 c("男性" = 1, "女性" = 2, "無回答" = tagged_na("a"))),
  age = c(34, 45, NA, tagged_na("z"), 28, 61),
  sat = labelled(c(5, 4, tagged_na("b"), tagged_na("a"), 1, 2),
                 c("とても不満" = 1, "不満" = 2, "どちらでもない" = 3, "満足" = 4,
                   "とても満足" = 5, "わからない" = tagged_na("b"), "無回答" = tagged_na("a"))),
  name = c("髙橋", "①番", "佐藤", "鈴木", "", "髙木①"),
  score = c(2.5, 3.75, NA, 1, -0.5, 4),
  stringsAsFactors = FALSE)
attr(survey$id, "label") <- "調査票番号"
attr(survey$sex, "label") <- "性別"
attr(survey$age, "label") <- "年齢"
attr(survey$sat, "label") <- "満足度"
attr(survey$name, "label") <- "氏名"
attr(survey$score, "label") <- "得点"
write_dta(survey, output, version = 15)
