' A text that grows by s = s & ...: what each right-hand side sees, and what
' the variable holds after, whatever the right-hand side does to it.
Function Reset()
    s = "reset"
    Reset = "+r"
End Function

Function Twice(ByRef t)
    t = t & t
    Twice = "+t"
End Function

Function Inner()
    s = s & "[inner]"
    Inner = "+i"
End Function

Class Part
    Public Text
    Public Default Property Get Value
        s = "from default"
        Value = "+d"
    End Property
End Class

s = "start"
s = s & "-" & 1 & Null & True
MsgBox s
s = s & Reset()
MsgBox s
s = "ab"
s = s & Twice(s)
MsgBox s
s = "x"
s = s & Inner() & s
MsgBox s
s = "y"
Set p = New Part
s = s & p
MsgBox s
s = "z"
Execute "s = s & Len(s) & Eval(""s & 1"")"
MsgBox s
p.Text = "field"
p.Text = p.Text & "!"
MsgBox p.Text
e = e & "from empty"
MsgBox e
For i = 1 To 5
    line = line & i & ","
Next
MsgBox line
Const fixed = "const"
On Error Resume Next
fixed = fixed & "?"
MsgBox Err.Number & " " & fixed
