' RegExp: Pattern, IgnoreCase, Global, Multiline, Test, Replace, Execute,
' Matches, Match and SubMatches.
Set re = New RegExp
re.Pattern = "(\w+)_(\d+)"
MsgBox TypeName(re) & " " & re.Test("part_12") & " " & re.Test("PART") & " " & re.Global
Set ms = re.Execute("a_1 b_22 c_333")
MsgBox TypeName(ms) & " " & ms.Count & " " & ms(0) & " " & ms(0).FirstIndex & " " & ms(0).Length
re.Global = True
Set ms = re.Execute("a_1 b_22 c_333")
For Each m In ms
    MsgBox m.Value & " at " & m.FirstIndex & ": " & m.SubMatches(0) & " / " & m.SubMatches.Item(1) & " of " & m.SubMatches.Count
Next
MsgBox re.Replace("a_1 b_22", "$2-$1") & " | " & re.Replace("none", "x")
re.Global = False
MsgBox re.Replace("a_1 b_22", "[$&]")
re.Pattern = "^roughing"
re.IgnoreCase = True
MsgBox re.Test("Roughing 1") & " " & re.Test("finish" & vbLf & "ROUGHING")
re.Multiline = True
MsgBox re.Test("finish" & vbLf & "ROUGHING")
re.Pattern = "(a)|(b)"
Set m = re.Execute("b")(0)
MsgBox "[" & m.SubMatches(0) & "] " & IsEmpty(m.SubMatches(0)) & " " & m.SubMatches(1)
re.Pattern = "é+"
Set m = re.Execute("aéé")(0)
MsgBox m.FirstIndex & " " & m.Length
On Error Resume Next
re.Pattern = "(unclosed"
x = re.Test("x")
MsgBox "bad pattern " & Err.Number & " " & Err.Description
Err.Clear
x = ms(3)
MsgBox "past the end " & Err.Number
Err.Clear
x = re.Nothing
MsgBox "no member " & Err.Number
Err.Clear
On Error GoTo 0
re.Pattern = "a+b$"
Set m = re.Execute(String(1000000, "a") & "b")(0)
MsgBox "long subject " & m.FirstIndex & " " & m.Length
re.Pattern = "b"
MsgBox "after two characters outside the first plane " & re.Execute("😀😀b")(0).FirstIndex
re.Global = True
re.Pattern = "x*"
MsgBox re.Replace("abc", "-")
re.Pattern = "(b)"
MsgBox re.Replace("abc", "[$$|$`|$'|$1|$2]")
