Class T
Private Sub Class_Terminate
arr = 5
End Sub
End Class
Dim arr(2)
Set arr(0) = New T
Set arr(1) = New T
Erase arr
x = arr
