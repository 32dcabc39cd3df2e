MsgBox "start"
Fails
Sub Fails
  MsgBox "in"
  a = CLng("x")
End Sub
