MsgBox "a mark before the first line"
MsgBox "and CR LF line ends"
