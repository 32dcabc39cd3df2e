' Procedures declared below the global code that calls them.
v = 5
Twice v
MsgBox v
TwiceByVal v
MsgBox v
Call Twice(v)
MsgBox v
Twice (v)
MsgBox v
MsgBox Add(2, 3)
x = Add(1, 1)
MsgBox x
MsgBox Early(True) & " " & Early(False)
Show "shown"
MsgBox Fact(5)
Sub Twice(n)
    n = n * 2
End Sub
Sub TwiceByVal(ByVal n)
    n = n * 2
End Sub
Function Add(a, b)
    Add = a + b
End Function
Function Early(x)
    Early = "before"
    If x Then Exit Function
    Early = "after"
End Function
Sub Show(t)
    MsgBox t
    Exit Sub
    MsgBox "not shown"
End Sub
Function Fact(n)
    If n <= 1 Then
        Fact = 1
    Else
        Fact = n * Fact(n - 1)
    End If
End Function
