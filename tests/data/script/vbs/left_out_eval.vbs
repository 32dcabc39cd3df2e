MsgBox "ran"
x = Eval("1 + 1")
