' An object's Class_Terminate runs when the variable that held it takes
' another value, and finds that value already whole.
Class Watcher
    Private Sub Class_Terminate
        MsgBox "terminate sees " & TypeName(g) & " of " & (UBound(g) + 1)
        For Each e In g
            MsgBox "element " & e
        Next
    End Sub
End Class

Set g = New Watcher
g = Array(1, 2)
MsgBox "after: " & g(0) & g(1)
