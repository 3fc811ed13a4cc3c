<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Dravik::MyForm</name>
    <message>
        <source>Also save the results table as CSV</source>
        <translation>結果の表を CSV でも保存する</translation>
    </message>
    <message>
        <source>Also save the conversion as a model</source>
        <translation>変換をモデルとしても保存する</translation>
    </message>
    <message>
        <source>Also save the results as an Excel workbook</source>
        <translation>結果を Excel ブックでも保存する</translation>
    </message>
    <message>
        <source>Missing values:</source>
        <translation>欠損値:</translation>
    </message>
    <message>
        <source>Field texts that mark a missing value, separated by commas, such as NA,-999</source>
        <translation>欠損値を表すフィールドの文字列をコンマで区切って指定します (例: NA,-999)</translation>
    </message>
    <message>
        <source>A conversion is running. Stop it and close the window?</source>
        <translation>変換を実行中です。変換を中止してウィンドウを閉じますか?</translation>
    </message>
    <message>
        <source>the run was stopped before it ended</source>
        <translation>変換は終わる前に中止されました</translation>
    </message>
    <message>
        <source>the report %1 is incomplete: it holds the lines written before the run was stopped</source>
        <translation>レポート %1 は不完全です: 中止までに書かれた行だけを含みます</translation>
    </message>
    <message>
        <source>the report %1 is incomplete: it holds the lines written before the failure</source>
        <translation>レポート %1 は不完全です: 失敗までに書かれた行だけを含みます</translation>
    </message>
    <message>
        <source>the report %1 was saved whole; the files to save after it that were not yet in place were left as they were</source>
        <translation>レポート %1 は完全に保存されました。その後に保存するファイルのうち、まだ置かれていなかったものは元のままです</translation>
    </message>
    <message>
        <source>reading the input file</source>
        <translation>入力ファイルを読み込み中</translation>
    </message>
    <message>
        <source>reading the sections</source>
        <translation>セクションを読み込み中</translation>
    </message>
    <message>
        <source>reading the data lines</source>
        <translation>データ行を読み込み中</translation>
    </message>
    <message>
        <source>variable %1 of %2</source>
        <translation>変数 %1 / %2</translation>
    </message>
    <message>
        <source>writing the results table</source>
        <translation>結果の表を書き込み中</translation>
    </message>
    <message>
        <source>saving the results table as CSV</source>
        <translation>結果の表を CSV で保存中</translation>
    </message>
    <message>
        <source>saving the workbook</source>
        <translation>Excel ブックを保存中</translation>
    </message>
    <message>
        <source>saving the model file</source>
        <translation>モデル ファイルを保存中</translation>
    </message>
    <message>
        <source>saving the kinds file</source>
        <translation>変数の種類のファイルを保存中</translation>
    </message>
    <message>
        <source>saving the files beside the report</source>
        <translation>レポートと一緒に保存するファイルを保存中</translation>
    </message>
    <message>
        <source>Data files</source>
        <translation>データファイル</translation>
    </message>
    <message>
        <source>CSV files</source>
        <translation>CSV ファイル</translation>
    </message>
    <message>
        <source>Excel workbooks</source>
        <translation>Excel ブック</translation>
    </message>
    <message>
        <source>SPSS files</source>
        <translation>SPSS ファイル</translation>
    </message>
    <message>
        <source>Stata files</source>
        <translation>Stata ファイル</translation>
    </message>
    <message>
        <source>Text files</source>
        <translation>テキストファイル</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>すべてのファイル</translation>
    </message>
    <message>
        <source>enter the texts that mark a missing value under &quot;%1&quot;</source>
        <translation>欠損値を表す文字列を「%1」に入力してください</translation>
    </message>
    <message>
        <source>Check &quot;%1&quot; instead: a CSV table has no such limit.</source>
        <translation>代わりに「%1」をオンにしてください (CSV の表にはこの制限がありません)。</translation>
    </message>
    <message>
        <source>check &quot;%1&quot; for a workbook that keeps it as text</source>
        <translation>文字列のまま保つ Excel ブックには「%1」をオンにしてください</translation>
    </message>
    <message>
        <source>one input FILE at most</source>
        <translation>入力ファイル (FILE) は 1 つまでです</translation>
    </message>
    <message>
        <source>declare it copied or numeric in the kinds file beside the input (NAME.kinds.csv, rows variable,kind,level)</source>
        <translation>入力ファイルと同じフォルダーの種類ファイル (NAME.kinds.csv、各行 variable,kind,level) でコピーまたは数値と宣言してください</translation>
    </message>
    <message>
        <source>to read them as numbers, declare them numeric in the kinds file beside the input (NAME.kinds.csv, rows variable,kind,level)</source>
        <translation>数値として読むには、入力ファイルと同じフォルダーの種類ファイル (NAME.kinds.csv、各行 variable,kind,level) で数値と宣言してください</translation>
    </message>
    <message>
        <source>name it .csv (or .tsv) and choose it again</source>
        <translation>名前を .csv (または .tsv) にして、もう一度選んでください</translation>
    </message>
    <message>
        <source>if it is UTF-8, save it with a byte-order mark</source>
        <translation>UTF-8 のファイルであれば、バイト順マーク (BOM) 付きで保存してください</translation>
    </message>
</context>
</TS>
