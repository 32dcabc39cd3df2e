' A class's function or Property Get that names itself with arguments calls
' itself, as a function of the file does.
Class Counter
    Public Default Property Get Value(n)
        If n > 0 Then
            Value = Value(n - 1) + n
        Else
            Value = 0
        End If
    End Property

    Public Function Twice(n)
        If n > 0 Then Twice = Twice(n - 1) + 2 Else Twice = 0
    End Function
End Class

Function Sum(n)
    If n > 0 Then Sum = Sum(n - 1) + n Else Sum = 0
End Function

Set c = New Counter
MsgBox c.Value(4) & " " & c(3) & " " & c.Twice(5) & " " & Sum(4)
