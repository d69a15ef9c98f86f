// Whether the glow reaches the screen as stamps the graphics side keeps, or as the layer's pixels
// uploaded every frame; the build links one implementation.
#pragma once

// Asked by the glow's screen once per renderer, when it sets itself up. True in a browser: there
// every upload is a WebGL call that copies its pixels through the browser to the graphics process,
// and sending the layer's changed tiles each frame costs a slow phone more than drawing the same
// pixels from ring stamps uploaded once. The desktop renderers upload cheaply, and the software
// one has no blend modes of its own to draw stamps with.
bool glowDrawnFromStamps();
