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
</context>
</TS>
