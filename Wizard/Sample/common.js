// What the sample's pages share: the program's objects and the line under
// the form that tells what happened.
var external = window.external;
var wizard = external.wizard;
var project = external.project;

function tell(text, done) {
  var line = document.getElementById("message");
  line.textContent = text;
  line.className = done ? "message done" : "message";
}

// The folder of this page, with a final '/'.
function pageFolder() {
  return decodeURIComponent(location.pathname).replace(/[^\/]*$/, "");
}

// An error the program threw, as the user reads it.
function describe(error) {
  return error && error.description ? error.description : String(error);
}
