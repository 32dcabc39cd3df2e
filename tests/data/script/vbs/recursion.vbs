x = Deep(0)
Function Deep(n)
  Deep = Deep(n + 1)
End Function
