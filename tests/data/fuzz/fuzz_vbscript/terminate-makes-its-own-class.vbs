Class R
Private Sub Class_Terminate
Dim again
Set again = New R
End Sub
End Class
Set x = New R
Set x = Nothing
