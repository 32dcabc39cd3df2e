MsgBox TypeName(Empty) & " " & TypeName(Null) & " " & TypeName(True) & " " & TypeName(1) & " " & TypeName(70000) & " " & TypeName(1.5) & " " & TypeName("s") & " " & TypeName(Nothing) & " " & TypeName(Array())
MsgBox VarType(Empty) & " " & VarType(Null) & " " & VarType(1) & " " & VarType(70000) & " " & VarType(1.5) & " " & VarType("") & " " & VarType(True) & " " & VarType(Array(1))
' Null propagates through arithmetic, not through & or a decided And / Or.
MsgBox IsNull(Null + 1) & " " & IsNull(Null & "") & " " & IsNull(Null And False) & " " & IsNull(Null Or False) & " " & (Null Or True)
MsgBox IsNull(Null = Null) & " " & IsNull(Not Null)
' Integer arithmetic that overflows widens; / and ^ give Double.
MsgBox TypeName(32767 + 1) & " " & TypeName(2147483647 + 1) & " " & TypeName(2 * 3) & " " & TypeName(4 / 2) & " " & TypeName(2 ^ 2)
MsgBox TypeName(True + True) & " " & (True + True)
MsgBox Empty + 1 & " " & TypeName(Empty & "")
MsgBox CStr(1/3)
MsgBox CStr(1E20)
MsgBox CStr(True) & CStr(False)
MsgBox 0.1 + 0.2
MsgBox TypeName(-32768) & " " & TypeName(CInt(-32768))
