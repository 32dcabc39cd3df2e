' FormatNumber, FormatCurrency, FormatPercent; CSng, CByte, CCur.
MsgBox FormatNumber(1234567.891) & " | " & FormatNumber(2.5, 0) & " | " & FormatNumber(-2.5, 0) & " | " & _
    FormatNumber(1.005, 2) & " | " & FormatNumber(0.125, 2)
MsgBox FormatNumber(0.5, 1, 0) & " | " & FormatNumber(-1234.5, 1, -1, -1) & " | " & FormatNumber(1234.5, 1, -1, 0, 0) & _
    " | " & FormatNumber(999.996, 2) & " | " & FormatNumber(-0.001, 2) & " | " & FormatNumber("12", 3)
MsgBox FormatCurrency(1234.5) & " | " & FormatCurrency(-3, 0) & " | " & FormatCurrency(-3, 0, -2, -1)
MsgBox FormatPercent(0.256) & " | " & FormatPercent(1, 0) & " | " & FormatPercent(-0.0005, 1)
MsgBox TypeName(CSng(1.1)) & " " & CSng(1.1) & " " & TypeName(CByte(255)) & " " & CByte(2.5) & " " & _
    TypeName(CCur(1.23456)) & " " & CCur(1.23456)
MsgBox TypeName(CByte(1) + CByte(2)) & " " & TypeName(CByte(200) + CByte(100)) & " " & TypeName(CSng(1) + 1) & " " & _
    TypeName(CSng(1) + CLng(1)) & " " & TypeName(CCur(1) * 3) & " " & TypeName(CCur(1) + 0.5)
MsgBox VarType(CSng(1)) & " " & VarType(CByte(1)) & " " & VarType(CCur(1)) & " " & -CByte(3) & " " & TypeName(-CByte(3))
On Error Resume Next
x = CByte(256)
MsgBox "byte 256 " & Err.Number
Err.Clear
x = CByte(-1)
MsgBox "byte -1 " & Err.Number
Err.Clear
x = FormatNumber("abc")
MsgBox "not a number " & Err.Number
Err.Clear
x = FormatNumber(1, -2)
MsgBox "digits -2 " & Err.Number
Err.Clear
x = CSng(1E+300)
MsgBox "single 1E+300 " & Err.Number
On Error GoTo 0
MsgBox IsNull(FormatNumber(Null))
