' Objects and arrays let go of what they hold in turn: a Class_Terminate
' runs for each link of a chain, an erased array's objects may assign the
' array's variable, and a default member that replaces its own element
' finishes with its object alive.
Class Link
    Public Name
    Public Nxt
    Private Sub Class_Terminate
        MsgBox "terminate " & Name
    End Sub
End Class

Set head = Nothing
For i = 1 To 3
    Set l = New Link
    l.Name = "link" & i
    Set l.Nxt = head
    Set head = l
Next
Set l = Nothing
Set head = Nothing
MsgBox "chain gone"

Class Eraser
    Private Sub Class_Terminate
        arr = "assigned by terminate"
    End Sub
End Class
Dim arr(2)
Set arr(0) = New Eraser
Set arr(1) = New Eraser
Erase arr
MsgBox TypeName(arr) & ": " & arr

Class Replacer
    Public Label
    Public Default Property Get Value
        items(0) = "replaced"
        Value = Label & " of " & TypeName(Me)
    End Property
End Class
Set r = New Replacer
r.Label = "first"
items = Array(r, "second")
Set r = Nothing
MsgBox Join(items, ", ")
MsgBox items(0)

Class Recurring
    Private Sub Class_Terminate
        Dim again
        Set again = New Recurring
        count = count + 1
    End Sub
End Class
count = 0
Set x = New Recurring
Set x = Nothing
MsgBox "terminates " & (count > 50)
