// The game's sound on a phone: browsers let a page start its sound only after a gesture, and
// Android's Chrome counts the end of a tap, not its start. SDL resumes its audio once, on the
// first touch's start, key or mouse press, and a touch on the game never becomes a mouse press
// (SDL keeps it from the page). The page resumes it on every end of a tap, lift of a pointer or
// key, whichever key, as long as it is suspended: a phone may suspend it again when a call comes
// in.
const resumeAudio = () => {
  const context = window.Module?.SDL2?.audioContext;
  if (context && context.state !== 'running' && context.state !== 'closed') {
    context.resume().catch(() => {});
  }
};
for (const type of ['touchend', 'pointerup', 'keydown']) {
  window.addEventListener(type, resumeAudio, true);
}
