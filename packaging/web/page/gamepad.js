// The controls line's word on gamepads. A gamepad steers and starts games too (the game reads it
// through SDL): once the browser lists one, the controls line says how. Browsers list a pad only
// after one of its buttons was pressed on the page, and tell of it by an event; the list is looked
// at now and then as well, since not every browser sends the event for a pad it already knew. A
// page inside another site's frame may be refused the pads, and then says nothing of them.
const line = document.getElementById('gamepad-line');
const look = () => {
  let pads = [];
  try {
    pads = Array.from(navigator.getGamepads ? navigator.getGamepads() : []);
  } catch (error) {
    pads = [];
  }
  line.hidden = !pads.some((pad) => pad && pad.connected);
};
window.addEventListener('gamepadconnected', look);
window.addEventListener('gamepaddisconnected', look);
setInterval(look, 1000);
look();
