' Texts that evaluate or execute themselves end with a trappable error,
' and the script goes on.
On Error Resume Next
s = "Eval(s)"
x = Eval(s)
MsgBox "Eval of itself: " & Err.Number & " " & Err.Description
Err.Clear

Sub RunItself
    t = "Execute t"
    Execute t
End Sub
RunItself
MsgBox "Execute of itself in a Sub: " & Err.Number & " " & Err.Description
Err.Clear

u = "ExecuteGlobal u"
ExecuteGlobal u
MsgBox "ExecuteGlobal of itself: " & Err.Number & " " & Err.Description
Err.Clear

x = FormatPercent(1E+307)
MsgBox "FormatPercent(1E+307): " & Err.Number & " " & Err.Description
Err.Clear
x = FormatNumber(-1.7E+308 * 10)
MsgBox "FormatNumber beyond a Double: " & Err.Number
Err.Clear
MsgBox "still running: " & FormatPercent(0.5, 0)
