#version 150 core

// Places the unit quad: window pixels through World, View and Projection.

in vec3 inPosition;
in vec4 inColor;
in vec2 inTexCoord;

uniform mat4 WorldMatrix;
uniform mat4 ViewMatrix;
uniform mat4 ProjectionMatrix;

out vec4 vertexColor;
out vec2 vertexTexCoord;

void main()
{
    vertexColor = inColor;
    vertexTexCoord = inTexCoord;
    gl_Position = ProjectionMatrix * ViewMatrix * WorldMatrix * vec4(inPosition, 1.0);
}
