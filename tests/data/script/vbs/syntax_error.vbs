MsgBox "global code ran"
Sub A
End Sub
x = (1 +
