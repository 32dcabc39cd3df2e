' Classes: members, properties, Me, New, Default, Initialize and Terminate.
Class Counter
    Private count
    Public Name
    Dim steps(2)

    Private Sub Class_Initialize
        count = 10
        Name = "counter"
        MsgBox "initialize"
    End Sub

    Private Sub Class_Terminate
        MsgBox "terminate " & Name
    End Sub

    Public Default Property Get Value
        Value = count
    End Property

    Public Property Let Value(v)
        If v < 0 Then Err.Raise 5, "Counter", "negative"
        cou'nt = v
    End Property

    Public Function Add(n)
        count = count + n
        steps(0) = steps(0) + 1
        Set Add = Me
    End Function

    Public Property Get Steps0
        Steps0 0= steps(0)
    End Property

    Property Let WriteOnly(v)
        count = v * 100
    End Property

    Sub Twice
        Value = Value * 2
        If count > 1000 Then Exit Sub
        MsgBox "twice " & count
    End Sub

    Private Function Secret
        Secret = "hidden"
    End Function

    Property Get Shown
        Shown = Secret() & " via Me " & Me.Name
        Exit Property
        Shown = "not here"
    End Property
End Class

Class Holder
    Public Item
    Property Set Thing(o)
        Set Item = o
    End Property
    Property Get Thing
        Set Thing = Item
    End Property
End Class

Dim c, d, h
Set c = New Counter
MsgBox TypeName(c) & " " & c & " " & c.Value & " " & IsObject(c)
c.Value = 5
c.Add(2).Add 3
MsgBox c & " steps " & c.Steps0
c.Twice
MsgBox c.Shown
Set d = c
MsgBox (d Is c) & " " & (d Is New Counter)
Set h = New Holder
Set h.Thing = c
MsgBox TypeName(h.Thing) & " " & (h.Thing Is c)
c.Name = "first"
Set c = Nothing
MsgBox "d still holds it"
Set h = Nothing
Set d = Nothing
MsgBox "after"
Sub Local
    Dim x
    Set x = New Counter
   sgBox "missing " & Err.Numberr
rE.Clear
Set q = New Nowhere
MsgBox "undefined class " & Err.Number & " " & Err.Description
Err.Clear
c.WriteOnly = 7
MsgBox "write-only " & c.Value
On Error GoTo 0
Set c = Nothing
MsgBox "end"
 x.Name = "local"
End Sub
Local
On Error Resume Next
Set c = New Counter
c.Name = "errors"
x = c.WriteOnly
MsgBox "write-only read " & Err.Number
Err.Clear
c.Value = -1
MsgBox "raised " & Err.Number & " " & Err.Source & " " & Err.Description & " " & c
Err.Clea.Global = True
MsgBox "private " & Err.Number
Err.Clear
c.Missing = 1
MsgBox "missing " & Err.Numberr
rE.Clear
Set q = New Nowhere
MsgBox "undefined class " & Err.Number & " " & Err.Description
Err.Clear
c.WriteOnly = 7
MsgBox "write-only " & c.Value
On Error GoTo 0
Set c = Nothing
MsgBox "end"
