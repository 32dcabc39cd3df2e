' Keywords and names in any case, comments, continuation, statement
' separators, strings and number literals.
REM a remark
rem a remark in lower case
DIM x : x = 1 : msgbox x
X = x + 1 ' the same variable: names ignore case
MsgBox X
s = "say ""hi"""
MsgBox s
t = "a" & _
    "b"
MsgBox t
MsgBox &HFF
MsgBox &O17
MsgBox TypeName(&HFFFF) & " " & &HFFFF
MsgBox TypeName(&H10000) & " " & &H10000
MsgBox 1.5E3
MsgBox .25
MsgBox 2.5e-3
MsgBox TypeName(32767) & " " & TypeName(32768) & " " & TypeName(2147483648)
If x = 2 Then MsgBox "one-line" Else MsgBox "no"
If x = 3 Then MsgBox "no" Else MsgBox "else": MsgBox "else too"
