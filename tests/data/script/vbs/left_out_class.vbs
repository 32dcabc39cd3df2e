MsgBox "not run"
Class Point
End Class
