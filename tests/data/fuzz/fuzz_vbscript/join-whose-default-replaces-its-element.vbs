Class D
Public Default Property Get V
items(0) = "x"
V = TypeName(Me) & Me.Name
End Property
Public Name
End Class
Set d = New D
items = Array(d, "b")
Set d = Nothing
x = Join(items, ",")
