' Eval, Execute, ExecuteGlobal and GetRef.
x = 3
MsgBox Eval("x * 2 + 1") & " " & Eval("x = 3")
Execute "x = 10"
MsgBox x
Sub InProcedure
    Dim x
    x = 1
    Execute "x = x + 5 : y = ""local"""
    MsgBox x & " " & y
    ExecuteGlobal "z = 42"
End Sub
InProcedure
MsgBox z & "[" & y & "]"
ExecuteGlobal "Function Square(n) : Square = n * n : End Function"
MsgBox Square(7)
ExecuteGlobal "Class Made : Public V : End Class"
Set o = New Made
o.V = "made"
MsgBox o.V
Set f = GetRef("Square")
MsgBox f(4)
On Error Resume Next
x = Eval("1 +")
MsgBox "syntax " & Err.Number
Err.Clear
Execute "w = 1 / 0"
MsgBox "run time " & Err.Number
Err.Clear
Set f = GetRef("Nowhere")
MsgBox "no procedure " & Err.Number
On Error GoTo 0
Execute "MsgBox ""first line""" & vbCrLf & "Err.Raise 6"
